// Windows: no configuration tells the system's cleaner what to leave in the temp folders; a look
// at an entry takes its write time for the status-change time, which the walk does not report.
#include "platform/temp_exclusions.hpp"

#include "core/path_text.hpp"
#include "core/walk.hpp"
#include "platform/mounts.hpp"

namespace cindral::platform {

std::string user_temp_folder(const core::Places& places) {
  return places.home.empty() ? "" : core::join_path(places.home, "AppData\\Local\\Temp");
}

TempExclusionSource system_temp_exclusion_source() {
  return {};
}

std::vector<TempExclusion> read_temp_exclusions(const TempExclusionSource&) {
  return {};
}

TempKeep temp_exclusion_for(const std::vector<TempExclusion>&, std::string_view) {
  return TempKeep::No;
}

bool temp_folder_excluded(const std::vector<TempExclusion>&, std::string_view) {
  return false;
}

TempEntry look_at_temp_entry(const std::string& path, bool /*check_lock*/) {
  TempEntry entry;
  const auto look = core::path_metadata(path, false);
  if (!look) {
    return entry;
  }
  entry.kind =
      look->kind == core::EntryKind::Directory ? TempEntry::Kind::Folder : TempEntry::Kind::Other;
  entry.device = look->device;
  entry.mount_root = entry.kind == TempEntry::Kind::Folder && is_mount_point(path);
  entry.modified = look->modified.seconds;
  entry.changed = entry.modified;
  entry.accessed = look->accessed.seconds;
  return entry;
}

} // namespace cindral::platform
