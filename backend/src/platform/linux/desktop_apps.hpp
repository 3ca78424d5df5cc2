// Installed programs on Linux: the desktop applications a menu shows, each with the package that
// owns it (Debian packages, Flatpak apps).
#pragma once

#include "core/places.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cindral::platform {

// A desktop entry that a menu shows: Type=Application, neither NoDisplay nor Hidden.
struct DesktopEntry {
  std::string id;         // the desktop file ID: the path below applications/ with "/" as "-"
  std::string path;       // the file it was read from
  std::string name;       // Name, escapes decoded
  std::string flatpak_id; // X-Flatpak, for entries exported by Flatpak
};

// The entry a desktop file's text describes, as GLib reads it: none unless it is an application
// whose TryExec program (and Exec program) can be found. `shown` says whether a menu of the
// current desktop lists it: Name present (in the user's language, else untranslated), neither
// Hidden nor NoDisplay, and OnlyShowIn/NotShowIn allowing $XDG_CURRENT_DESKTOP.
struct ParsedEntry {
  DesktopEntry entry;
  bool shown = false;
};
std::optional<ParsedEntry> parse_desktop_entry(std::string_view text);

// The shown entries of these application folders ("<data dir>/applications"), in ID order. The
// first folder with a file of an ID decides for that ID, even when its entry is not shown.
std::vector<DesktopEntry> desktop_entries(const std::vector<std::string>& application_dirs);

// One installed Debian package, from dpkg's status file.
struct DpkgPackage {
  std::uint64_t installed_kib = 0; // Installed-Size; 0 when absent
  std::string maintainer;
};

// The installed packages ("install ok installed") by name, and also by "name:arch".
std::unordered_map<std::string, DpkgPackage> parse_dpkg_status(std::string_view text);

// One program of a package; "" for what the package does not say.
struct ProgramEntry {
  std::string display_name;
  std::uint64_t estimated_kib = 0;
  std::string install_date; // YYYYMMDD
  std::string publisher;
  std::string install_location;
  std::string uninstall;
  std::string quiet_uninstall;
};

// The Debian packages that own one of these entries, one program per package, named after the
// entry whose ID is the package name (else the first). `admin_dir` is dpkg's database folder.
std::vector<ProgramEntry> dpkg_programs(const std::vector<DesktopEntry>& entries,
                                        const std::string& admin_dir);

// A Flatpak installation folder (system-wide or the user's). Only a folder that already holds an
// installation is opened: libflatpak would create one where there is none.
struct FlatpakInstallation {
  std::string path;
  bool user = false;
};

// The installed apps of these installations, as libflatpak reads their deployments, that export a
// shown desktop entry: named by it, with the installed size and origin of the deployment in use.
std::vector<ProgramEntry> flatpak_programs(const std::vector<FlatpakInstallation>& installations);

// The further system-wide installations declared in "<config dir>/installations.d/*.conf", in
// the order of their files.
std::vector<FlatpakInstallation> configured_flatpak_installations(const std::string& config_dir);

// Where the programs come from.
struct ProgramSources {
  std::vector<std::string> application_dirs; // $XDG_DATA_HOME, then $XDG_DATA_DIRS, + /applications
  std::string dpkg_admin_dir;                // $DPKG_ADMINDIR, else /var/lib/dpkg
  // $FLATPAK_SYSTEM_DIR, else the default and the configured system installations
  // ($FLATPAK_CONFIG_DIR or /etc/flatpak); then $FLATPAK_USER_DIR, else the user's data folder.
  std::vector<FlatpakInstallation> flatpak;
};
ProgramSources program_sources(const core::Places& places);

// The YYYYMMDD date, in local time, of a file's modification; "" when it cannot be read.
std::string local_date_of(const std::string& path);

} // namespace cindral::platform
