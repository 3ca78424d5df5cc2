// clean_app_cache: each listed folder emptied for good and kept, freed space measured before and
// after at depth 8.
#include "commands.hpp"
#include "core/folder_size.hpp"
#include "core/remove_tree.hpp"

#include <filesystem>

namespace cindral::cmd {
namespace {

constexpr std::uint64_t kMeasureDepth = 8;

// A failure of the folder itself (not a folder, a link, a mount point, unreadable) rather than
// of something inside it.
bool folder_failed(const core::RemovalReport& report, const std::string& folder) {
  const std::string prefix = folder + ": ";
  for (const auto& error : report.errors) {
    if (error.compare(0, prefix.size(), prefix) == 0) {
      return true;
    }
  }
  return false;
}

} // namespace

Result<core::DeleteResult> clean_app_cache(const CleanAppCacheArgs& args, const Env& /*env*/) {
  core::DeleteResult result;
  for (const auto& folder : args.paths) {
    std::error_code error;
    if (folder.empty() || !std::filesystem::exists(folder, error)) {
      continue;
    }
    const auto before = core::folder_size(folder, kMeasureDepth).bytes;
    // A link given as the folder is refused, never emptied; read-only folders are opened up.
    const auto report = core::remove_tree(
        folder, core::RemoveOptions{.remove_start = false, .make_writable = true});
    result.errors.insert(result.errors.end(), report.errors.begin(), report.errors.end());
    if (folder_failed(report, folder)) {
      continue;
    }
    const auto after = core::folder_size(folder, kMeasureDepth).bytes;
    result.freed_space += before > after ? before - after : 0;
    ++result.deleted_count;
  }
  return result;
}

} // namespace cindral::cmd
