// Installed programs on Linux: the desktop applications a menu shows, each with the package that
// owns it (Debian packages, Flatpak apps) or the AppImage file it starts, and the AppImages kept
// in the usual folders; with what the system recorded of each program's use.
#pragma once

#include "core/places.hpp"
#include "core/system_access.hpp"

#include <cstdint>
#include <map>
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
  // The program Exec starts, as Exec names it (past an "env" and its settings), and its file:
  // found on $PATH, links resolved; TryExec's when Exec has none, or when TryExec names an
  // AppImage and Exec does not. "" for a launcher that runs what its arguments name (a shell, an
  // interpreter, flatpak): its name and its file's reads say nothing of this application.
  std::string command;
  std::string executable;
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
  // What the system's records of use may call the program: the desktop entries that stand for
  // it (by ID), other names (entry names, the file names of the programs they start), its
  // program files, and its Flatpak ID (a Flatpak app keeps its own recent-files list).
  std::vector<std::string> desktop_ids;
  std::vector<std::string> use_names;
  std::vector<std::string> executables;
  std::string flatpak_id;
  core::RecordedUse use;
};

// Appends the item unless it is empty or already listed.
void add_once(std::vector<std::string>& list, std::string_view item);

// What a program's desktop entry says of it for its records of use: its ID, name, command and
// program file, each once.
void add_identity(const DesktopEntry& entry, ProgramEntry& program);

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

// Whether the path names an AppImage file: its name ends in ".AppImage", in any letter case.
bool is_appimage(std::string_view path);

// The program name an AppImage's file name gives: without ".AppImage" and from the first part
// (after a "-" or "_") that starts a version or names an architecture on, as in
// "Krita-5.2.2-x86_64.appimage" → "Krita"; the whole stem when nothing would be left.
std::string appimage_name(std::string_view file_name);

// The AppImages that shown desktop entries start, then those lying in `folders` (no entry
// needed), each file once however many entries or folder names reach it: named by its first
// entry, else by its file name. Sized by the file's allocated bytes, dated by its modification,
// located in its folder. No uninstall command: removing one is moving one file to the trash, which
// the user does in the file manager or in Explore, where it is asked for and counted.
std::vector<ProgramEntry> appimage_programs(const std::vector<DesktopEntry>& entries,
                                            const std::vector<std::string>& folders);

// The newest entry each application made in a recent-files list (recently-used.xbel), by its
// case-folded name and by the case-folded file name of the program its command starts.
struct RecentFiles {
  std::map<std::string, core::FileTime> by_name;
  std::map<std::string, core::FileTime> by_program;
  std::optional<core::FileTime> newest; // of any application
};
// Nothing when the file is missing or not a bookmark file. An entry without its time, which GLib
// would date to the moment of reading, and one dated later than that, give nothing.
RecentFiles read_recent_files(const std::string& path);

// The program file's last read as its file system recorded it: its access time, when the mount
// records reads (not noatime) and that time is later than both its last change of content and of
// status. Relatime moves the access time forward at the first read after any such change (and
// once a day after), and no write moves it, so a later access time means the file was read after
// it was last written or installed. Status counts too: dpkg sets a file's access time to the
// moment of installation and its modification time to the package's build.
std::optional<core::FileTime> recorded_read(const std::string& path);

// Each program's recorded use: its newest entry in the user's recent-files list and, for a
// Flatpak app, in the list of its own data folder ("<flatpak_data>/<id>/data/recently-used.xbel",
// where only the app writes); and the newest recorded read of its program files.
void add_recorded_use(std::vector<ProgramEntry>& programs, const std::string& recent_files,
                      const std::string& flatpak_data);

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
  std::vector<std::string> appimage_dirs; // ~/Applications and ~/AppImages
  std::string recent_files;               // $XDG_DATA_HOME/recently-used.xbel
  std::string flatpak_app_data;           // ~/.var/app, the Flatpak apps' own home folders
};
ProgramSources program_sources(const core::Places& places);

// The YYYYMMDD date, in local time, of a file's modification; "" when it cannot be read.
std::string local_date_of(const std::string& path);

} // namespace cindral::platform
