// Linux: there is no script host. The runner recognises each fixed script by its exact text and
// answers what that script would print, computed by its stand-in, or a runner failure; any other
// text fails as it would on a machine without the script host.
#include "platform/environment.hpp"
#include "platform/linux/desktop_apps.hpp"
#include "platform/linux/drive_table.hpp"
#include "platform/linux/trash_report.hpp"
#include "platform/scripts.hpp"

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

// The home trash and the trash folders of the listed drives.
std::vector<TrashDir> all_trash_dirs(const core::Places& places) {
  std::vector<std::string> mount_points;
  if (auto drives = local_drives()) {
    for (const auto& drive : drives.value()) {
      mount_points.push_back(drive.mount_point);
    }
  }
  return trash_dirs(places, mount_points);
}

core::Result<std::string> print_trash_summary(const core::Places& places) {
  return trash_summary_json(measure_trash(all_trash_dirs(places)));
}

// Succeeds, printing nothing, only when everything in the trash went.
core::Result<std::string> empty_all_trash(const core::Places& places) {
  const auto errors = empty_trash(all_trash_dirs(places));
  if (errors.empty()) {
    return std::string();
  }
  std::string text;
  for (const auto& error : errors) {
    text.append(error).append("\n");
  }
  return core::fail(std::move(text));
}

} // namespace

core::ScriptRunner script_runner(const core::Places& places) {
  return [places](std::string_view script) -> core::Result<std::string> {
    if (script == scripts::kDrives) {
      return print_drives();
    }
    if (script == scripts::kInstalledApps) {
      return print_programs(places);
    }
    if (script == scripts::kRecycleBinSize) {
      return print_trash_summary(places);
    }
    if (script == scripts::kEmptyRecycleBin) {
      return empty_all_trash(places);
    }
    return core::fail("program not found");
  };
}

} // namespace cindral::platform
