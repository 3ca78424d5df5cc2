// Linux stand-in for the installed-programs script: desktop applications with the package that
// owns each (Debian packages, Flatpak apps), printed with the members the script prints.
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

// The entry described by a desktop file's text, if a menu would show it. Hidden and NoDisplay
// entries come back with `shown` false so that they still hide entries of the same ID.
struct ParsedEntry {
  DesktopEntry entry;
  bool shown = false;
};
std::optional<ParsedEntry> parse_desktop_entry(std::string_view text);

// The shown entries of these application folders ("<data dir>/applications"), each ID taken
// from the first folder that has it, in ID order.
std::vector<DesktopEntry> desktop_entries(const std::vector<std::string>& application_dirs);

// One installed Debian package, from dpkg's status file.
struct DpkgPackage {
  std::uint64_t installed_kib = 0; // Installed-Size; 0 when absent
  std::string maintainer;
};

// The installed packages ("install ok installed") by name, and also by "name:arch".
std::unordered_map<std::string, DpkgPackage> parse_dpkg_status(std::string_view text);

// One program as the Windows script prints it; absent members print as null.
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

// A Flatpak installation folder (system-wide or the user's).
struct FlatpakInstallation {
  std::string path;
  bool user = false;
};

// The apps of these installations that export a shown desktop entry.
std::vector<ProgramEntry> flatpak_programs(const std::vector<FlatpakInstallation>& installations);

// The origin and installed size (bytes) recorded in a Flatpak deploy file; none when the data is
// not a deploy record.
struct DeployData {
  std::string origin;
  std::uint64_t installed_size = 0;
};
std::optional<DeployData> parse_flatpak_deploy(std::string_view bytes);

// Where the programs come from.
struct ProgramSources {
  std::vector<std::string> application_dirs; // $XDG_DATA_HOME, then $XDG_DATA_DIRS, + /applications
  std::string dpkg_admin_dir;                // $DPKG_ADMINDIR, else /var/lib/dpkg
  std::vector<FlatpakInstallation> flatpak;  // $FLATPAK_SYSTEM_DIR, $FLATPAK_USER_DIR or defaults
};
ProgramSources program_sources(const core::Places& places);

// What the script prints: the programs with a name and a size, largest first (ties keep their
// order), as compact JSON; "[]" when there are none.
std::string installed_programs_json(std::vector<ProgramEntry> programs);

// The YYYYMMDD date, in local time, of a file's modification; "" when it cannot be read.
std::string local_date_of(const std::string& path);

} // namespace cindral::platform
