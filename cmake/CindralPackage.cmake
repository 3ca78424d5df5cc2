# The Debian package of `make package` (cpack -G DEB in the build folder). The libraries it needs
# at run time come from dpkg-shlibdeps reading the installed binaries, so they follow whatever the
# build linked; only the programs it starts (gdbus and gio to reveal a file, xdg-open as their
# fallback) are named here, as recommendations.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cindral)
set(CPACK_PACKAGE_VENDOR "Cindral maintainers")
set(CPACK_PACKAGE_CONTACT "Cindral maintainers <maintainers@users.noreply.c-seed-3b865749.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "storage manager: see where disk space went and free it")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A Debian revision makes this a packaging of the release, with its own changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libglib2.0-bin, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The extended description; CPack puts the summary above it as the synopsis and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Cindral scans the drives and the home folder and shows where the space went:
usage categories, the largest files, old downloads, possible duplicates,
installed applications with their caches, the temporary folders and the
trash. From these findings it builds a ranked list of recommendations and
carries out only the cleaning the user picks: moving files to the trash,
clearing temporary files and application caches, emptying the trash,
starting an uninstaller. No finding leaves the machine.
.
This package holds the window (cindral, GTK and WebKitGTK) and the terminal
commands (cindral-cli), which run the same scan and commands without a
display.")
include(CPack)
