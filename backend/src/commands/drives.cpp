// get_drives: the fixed local drives with capacity and free space, read from the drive script's
// output. Elements without a positive whole size are left out; the script's order is kept.
#include "commands.hpp"
#include "commands/script_output.hpp"
#include "platform/scripts.hpp"

namespace cindral::cmd {
namespace {

std::optional<core::DriveInfo> drive_from(const Json& element) {
  const auto size = member_whole(element, "Size");
  if (!size || *size == 0) {
    return std::nullopt;
  }
  core::DriveInfo drive;
  drive.letter = member_text(element, "DeviceID");
  drive.name = member_text(element, "VolumeName");
  drive.total = *size;
  drive.free = member_whole(element, "FreeSpace").value_or(0);
  drive.used = drive.free > drive.total ? 0 : drive.total - drive.free;
  drive.fs_type = member_text(element, "FileSystem");
  return drive;
}

} // namespace

Result<std::vector<core::DriveInfo>> get_drives(const Env& env) {
  auto output = env.run_script(platform::scripts::kDrives);
  if (!output) {
    return output.error();
  }
  auto value = read_script_json(output.value());
  if (!value) {
    return value.error();
  }
  std::vector<core::DriveInfo> drives;
  for (const Json* element : as_list(value.value())) {
    if (auto drive = drive_from(*element)) {
      drives.push_back(std::move(*drive));
    }
  }
  return drives;
}

} // namespace cindral::cmd
