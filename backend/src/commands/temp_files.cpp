// get_temp_info and clean_temp_files: the user cache and the system temp folder, measured and
// cleaned of what the user owns and has not written for a day.
#include "commands/temp_files.hpp"

#include "commands.hpp"
#include "core/folder_size.hpp"
#include "core/path_text.hpp"
#include "core/remove_tree.hpp"
#include "core/timestamp.hpp"
#include "core/walk.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string_view>

namespace cindral::cmd {
namespace {

constexpr std::uint64_t kMeasureDepth = 2;
// Programs keep state here that is not a cache: the document portal, Bluetooth transfers,
// input-method state, wallpapers, settings, offline mail, IDE local history.
constexpr std::array<std::string_view, 7> kKeptInUserCache = {
    "doc", "obexd", "ibus", "wallpaper", "gnome-control-center", "evolution", "JetBrains"};

bool is_kept(const TempFolderToClean& folder, std::string_view name) {
  return folder.user_cache && std::find(kKeptInUserCache.begin(), kKeptInUserCache.end(), name) !=
                                  kKeptInUserCache.end();
}

bool may_remove(const TempFolderToClean& folder, const core::WalkEntry& entry,
                std::int64_t cutoff) {
  return !is_kept(folder, entry.name) && platform::owned_by_current_user(entry.uid) &&
         !entry.other_file_system && core::unix_seconds_clamped(entry.modified) < cutoff;
}

void clean_folder(const TempFolderToClean& folder, std::int64_t cutoff, core::DeleteResult& out) {
  // A folder replaced by a link is not emptied: it could point anywhere, the home included.
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder.path, error))) {
    return;
  }
  std::vector<std::string> doomed;
  core::walk(folder.path, core::WalkOptions{.max_depth = 1}, [&](const core::WalkEntry& entry) {
    if (may_remove(folder, entry, cutoff)) {
      doomed.emplace_back(entry.path);
    }
    return core::WalkControl::SkipChildren;
  });
  for (const auto& path : doomed) {
    const auto report = core::remove_tree(path);
    if (report.start_removed && report.errors.empty()) {
      ++out.deleted_count;
      out.freed_space += report.freed_bytes;
    } else {
      out.errors.push_back(core::os_error_text(path, report.first_error));
    }
  }
}

} // namespace

std::vector<std::string> temp_folders_to_measure(const core::Places& places) {
  std::vector<std::string> folders;
  if (!places.home.empty()) {
    folders.push_back(core::join_path(places.home, ".cache"));
  }
  if (!places.system_temp.empty()) {
    folders.push_back(places.system_temp);
  }
  folders.push_back(places.temp);
  return folders;
}

std::vector<TempFolderToClean> temp_folders_to_clean(const core::Places& places) {
  std::vector<TempFolderToClean> folders;
  if (!places.home.empty()) {
    folders.push_back({core::join_path(places.home, ".cache"), true});
  }
  if (!places.system_temp.empty()) {
    folders.push_back({places.system_temp, false});
  }
  return folders;
}

core::DeleteResult clean_temp_folders(const std::vector<TempFolderToClean>& folders,
                                      const core::Env& env) {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(env.now().time_since_epoch()).count();
  core::DeleteResult result;
  for (const auto& folder : folders) {
    clean_folder(folder, now - kTempMaxAgeSeconds, result);
  }
  return result;
}

Result<core::TempInfo> get_temp_info(const Env& env) {
  core::TempInfo info;
  for (const auto& path : temp_folders_to_measure(env.places)) {
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error)) {
      continue;
    }
    const auto size = core::folder_size(path, kMeasureDepth);
    info.details.push_back({path, size.bytes, size.files});
    info.total_size += size.bytes;
    info.total_files += size.files;
  }
  return info;
}

Result<core::DeleteResult> clean_temp_files(const Env& env) {
  return clean_temp_folders(temp_folders_to_clean(env.places), env);
}

} // namespace cindral::cmd
