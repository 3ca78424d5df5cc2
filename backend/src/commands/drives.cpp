// get_drives: the local fixed drives with capacity and free space, in the system's order.
#include "commands.hpp"

namespace cindral::cmd {
namespace {

core::DriveInfo drive_info(const core::LocalDrive& drive) {
  core::DriveInfo info;
  info.letter = drive.id;
  info.name = drive.label;
  info.total = drive.size;
  info.free = drive.free;
  info.used = drive.free > drive.size ? 0 : drive.size - drive.free;
  info.fs_type = drive.file_system;
  info.reserved = drive.reserved;
  return info;
}

} // namespace

Result<std::vector<core::DriveInfo>> get_drives(const Env& env) {
  auto drives = env.system.local_drives();
  if (!drives) {
    return drives.error();
  }
  std::vector<core::DriveInfo> infos;
  infos.reserve(drives.value().size());
  for (const auto& drive : drives.value()) {
    infos.push_back(drive_info(drive));
  }
  return infos;
}

} // namespace cindral::cmd
