// clean_app_cache: each listed folder emptied for good and kept, freed space measured before and
// after at depth 8.
#include "commands.hpp"
#include "core/folder_size.hpp"
#include "core/remove_tree.hpp"
#include "protected_targets.hpp"

#include <filesystem>
#include <optional>

namespace cindral::cmd {
namespace {

constexpr std::uint64_t kMeasureDepth = 8;

// A failure of the folder itself (not a folder, a link, a mount point, unreadable) rather than
// of something inside it. The engine stops at the start before removing anything, and names the
// start by the folder's text as given; entries inside are named "folder/name".
bool folder_failed(const core::RemovalReport& report, const std::string& folder) {
  const std::string prefix = folder + ": ";
  return report.removed == 0 && !report.errors.empty() &&
         report.errors.front().compare(0, prefix.size(), prefix) == 0;
}

std::optional<std::string> refusal(const std::string& folder, const ProtectedTargets& guarded,
                                   const Env& env) {
  if (auto why = guarded.refusal(folder)) {
    return why;
  }
  return core::refusal_unreported(env, core::Reported::cache_folder, folder);
}

} // namespace

Result<core::DeleteResult> clean_app_cache(const CleanAppCacheArgs& args, const Env& env) {
  const ProtectedTargets guarded(env.places);
  core::DeleteResult result;
  for (const auto& folder : args.paths) {
    if (folder.empty()) {
      continue;
    }
    if (auto why = refusal(folder, guarded, env)) {
      result.errors.push_back(folder + ": " + *why);
      continue;
    }
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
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
