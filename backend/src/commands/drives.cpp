// get_drives: the local fixed drives with capacity and free space, in the system's order. Each
// drive's free space is also kept in the history, for the trend of when it will be full.
#include "commands.hpp"
#include "commands/history.hpp"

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

// The drives not kept in the last hour, as points of `now`.
core::Result<std::vector<core::DrivePoint>> due_points(const core::HistoryStore& store,
                                                       const std::vector<core::LocalDrive>& drives,
                                                       std::int64_t now) {
  std::vector<core::DrivePoint> due;
  for (const auto& drive : drives) {
    auto recent = store.drive_points(drive.id, now - kDrivePointSpacing + 1);
    if (!recent) {
      return recent.error();
    }
    if (recent.value().empty()) {
      due.push_back({drive.id, now, drive.free, drive.size});
    }
  }
  return due;
}

// A failure here never fails the listing: it only goes to the window's notices.
void keep_drive_points(const Env& env, const std::vector<core::LocalDrive>& drives, Jobs* jobs) {
  HistoryNotes* notes = jobs != nullptr ? jobs->history.get() : nullptr;
  const auto why_not = [notes](const std::string& text) {
    if (notes != nullptr) {
      notes->add("The drives' free space was not kept in the history: " + text);
    }
  };
  auto store = open_history(env.places, notes);
  if (!store) {
    return why_not(store.error().text);
  }
  const auto now = seconds_of(env.now ? env.now() : std::chrono::system_clock::now());
  auto due = due_points(store.value(), drives, now);
  if (!due) {
    return why_not(due.error().text);
  }
  if (due.value().empty()) {
    return;
  }
  if (auto kept = store.value().record_drives(due.value()); !kept) {
    why_not(kept.error().text);
  }
}

} // namespace

Result<std::vector<core::DriveInfo>> get_drives(const Env& env, Jobs* jobs) {
  auto drives = env.system.local_drives();
  if (!drives) {
    return drives.error();
  }
  std::vector<core::DriveInfo> infos;
  infos.reserve(drives.value().size());
  for (const auto& drive : drives.value()) {
    infos.push_back(drive_info(drive));
  }
  keep_drive_points(env, drives.value(), jobs);
  return infos;
}

} // namespace cindral::cmd
