# The backend suite of the Windows cross build, run under Wine (scripts/test-windows). GoogleTest
# is built from the sources Debian ships (package googletest); the mingw sysroot has none.
# The suites here are the portable tests, whose fixtures (TempTree, run_process, file flags) have
# Windows bodies in windows/support/, and the Windows layer's own tests in windows/. A test of
# them that needs what Windows lacks (POSIX links and modes, fork, privilege drop, loop mounts)
# skips itself there, saying why. Those in linux/ and the suites below stay out.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

set(tests ${CMAKE_CURRENT_SOURCE_DIR})
set(portable_tests
    bounded_json
    json_out
    timestamp
    utf8_text
    long_job
    drives
    installed_apps
    recycle_bin
    large_files
    old_downloads
    reported_items
    json_args
    dispatch
    folder_size
    duplicates
    explore_index
    explore_commands
    cli
    cli_scan
    cli_limits
    categories
    app_usage)
# Left out, each for its reason:
#  - verified_duplicates, duplicate_scan, duplicates_job, cli_duplicates: the verified duplicate
#    search has no Windows body yet;
#  - settings, settings_commands, excluded_folders: their cases are POSIX path texts ("/srv/a",
#    "/home/x/") and POSIX links;
#  - delete_items, app_cache: links and the freedesktop trash layout of the fixture;
#  - reveal: fakes the Linux file managers with shell scripts;
#  - uninstall: starts /bin/sh command texts and reaps with waitpid;
#  - temp_files, protected_targets, walk, remove_tree, cli_explore, ncdu_export: built on POSIX
#    calls (fork, waitpid, mounts, links, FIFOs, modes) throughout; the walk, the removal engine
#    and the explore index have their Windows counterparts in windows/.
list(TRANSFORM portable_tests PREPEND ${tests}/)
list(TRANSFORM portable_tests APPEND _test.cpp)
file(GLOB windows_tests CONFIGURE_DEPENDS ${tests}/windows/*_test.cpp
     ${tests}/windows/support/*.cpp)

add_executable(cindral_tests ${portable_tests} ${windows_tests} ${tests}/support/fake_system.cpp)
target_include_directories(cindral_tests PRIVATE ${tests})
target_link_libraries(cindral_tests PRIVATE cindral_core GTest::gtest GTest::gtest_main)
# Only the file that starts the CLI knows its path (the other objects stay the same in any clone).
set_source_files_properties(${tests}/windows/support/run_process.cpp
  PROPERTIES COMPILE_DEFINITIONS CINDRAL_CLI_PATH="$<TARGET_FILE:cindral-cli>")
add_dependencies(cindral_tests cindral-cli)
cindral_test_program(cindral_tests)
# One Wine start per test costs about a second, so ctest runs the suites as one program.
add_test(NAME cindral_tests COMMAND cindral_tests --gtest_brief=1)
set_tests_properties(cindral_tests PROPERTIES TIMEOUT 900)
