// Windows: no configuration tells the system's cleaner what to leave in the temp folders, and
// files carry one write time; a look at an entry gives that time for all three.
#include "platform/temp_exclusions.hpp"

#include "core/path_text.hpp"
#include "platform/windows/wide_text.hpp"

#include <chrono>
#include <filesystem>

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

TempEntry look_at_temp_entry(const std::string& path, bool) {
  namespace fs = std::filesystem;
  TempEntry entry;
  std::error_code error;
  const fs::path native(widen(path));
  const auto status = fs::symlink_status(native, error);
  if (error || !fs::exists(status)) {
    return entry;
  }
  entry.kind = fs::is_directory(status) ? TempEntry::Kind::Folder : TempEntry::Kind::Other;
  const auto written = fs::last_write_time(native, error);
  if (!error) {
    const auto system = std::chrono::clock_cast<std::chrono::system_clock>(written);
    entry.modified =
        std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
  }
  entry.changed = entry.modified;
  entry.accessed = entry.modified;
  return entry;
}

} // namespace cindral::platform
