// Linux: there is no script host. The runner recognises each fixed script by its exact text and
// answers what that script would print, computed by its stand-in, or a runner failure; any other
// text fails as it would on a machine without the script host.
#include "commands/scripts.hpp"
#include "platform/environment.hpp"
#include "platform/linux/desktop_apps.hpp"
#include "platform/linux/drive_table.hpp"

#include <string>

namespace cindral::platform {
namespace {

core::Result<std::string> print_drives() {
  auto drives = local_drives();
  if (!drives) {
    return drives.error();
  }
  return drive_table_json(drives.value());
}

core::Result<std::string> print_programs(const core::Places& places) {
  const ProgramSources sources = program_sources(places);
  auto programs = dpkg_programs(desktop_entries(sources.application_dirs), sources.dpkg_admin_dir);
  auto flatpaks = flatpak_programs(sources.flatpak);
  programs.insert(programs.end(), flatpaks.begin(), flatpaks.end());
  return installed_programs_json(std::move(programs));
}

} // namespace

core::ScriptRunner script_runner(const core::Places& places) {
  return [places](std::string_view script) -> core::Result<std::string> {
    namespace scripts = cmd::scripts;
    if (script == scripts::kDrives) {
      return print_drives();
    }
    if (script == scripts::kInstalledApps) {
      return print_programs(places);
    }
    return core::fail("program not found");
  };
}

} // namespace cindral::platform
