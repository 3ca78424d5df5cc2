// Linux: the system's facts read directly: the drives from the mount table, the freedesktop.org
// trash of the home folder and of those drives, the programs from dpkg, Flatpak and AppImages.
#include "platform/system_access.hpp"

#include "platform/linux/desktop_apps.hpp"
#include "platform/linux/drive_table.hpp"
#include "platform/linux/installed_programs.hpp"
#include "platform/linux/trash_report.hpp"

#include <string>
#include <utility>
#include <vector>

namespace cindral::platform {
namespace {

core::Result<std::vector<core::LocalDrive>> sized_drives() {
  auto drives = local_drives();
  if (!drives) {
    return drives.error();
  }
  return shown_drives(std::move(drives).value());
}

// The home trash and the trash folders of every drive, sized or not.
std::vector<TrashDir> all_trash_dirs(const core::Places& places) {
  std::vector<std::string> mount_points;
  if (auto drives = local_drives()) {
    for (auto& drive : drives.value()) {
      mount_points.push_back(std::move(drive.id));
    }
  }
  return trash_dirs(places, mount_points);
}

std::vector<core::InstalledProgram> package_programs(const core::Places& places) {
  return installed_programs(program_sources(places));
}

} // namespace

core::SystemAccess system_access(const core::Places& places) {
  core::SystemAccess access;
  access.local_drives = sized_drives;
  access.trash_summary = [places]() -> core::Result<core::TrashSummary> {
    return measure_trash(all_trash_dirs(places));
  };
  access.list_trash = [places]() -> core::Result<core::TrashListing> {
    return list_trash(all_trash_dirs(places));
  };
  access.remove_trash =
      [places](const core::TrashListing& listing) -> core::Result<core::DeleteResult> {
    return remove_listed_trash(all_trash_dirs(places), listing);
  };
  access.installed_programs = [places]() -> core::Result<std::vector<core::InstalledProgram>> {
    return package_programs(places);
  };
  return access;
}

} // namespace cindral::platform
