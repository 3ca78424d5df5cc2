// find_old_downloads: the entries at the top of the Downloads folder last written more than a
// number of days ago, links judged by their targets, folders measured two levels deep.
#include "commands.hpp"
#include "core/file_info.hpp"
#include "core/folder_size.hpp"
#include "core/timestamp.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

namespace cindral::cmd {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86400;
constexpr std::uint64_t kFolderDepth = 2;

// Now minus the age in seconds; an age reaching back before 1970 gives 0 (nothing is older)
// rather than wrapping round to a cutoff in the far future that would list everything.
std::uint64_t cutoff_seconds(std::uint64_t days_old, std::chrono::system_clock::time_point now) {
  const auto since_1970 = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
  const std::uint64_t now_seconds =
      since_1970.count() < 0 ? 0 : static_cast<std::uint64_t>(since_1970.count());
  if (days_old > std::numeric_limits<std::uint64_t>::max() / kSecondsPerDay) {
    return 0;
  }
  const std::uint64_t age = days_old * kSecondsPerDay;
  return age > now_seconds ? 0 : now_seconds - age;
}

core::FileInfo old_item(const core::WalkEntry& entry, const core::ExcludedFolders& excluded) {
  core::FileInfo info = core::file_info(entry, core::AccessTime::Filled);
  if (entry.kind == core::EntryKind::Directory) {
    info.size = core::folder_size(info.path, kFolderDepth, &excluded).bytes;
    info.is_dir = true;
  }
  return info;
}

} // namespace

Result<std::vector<core::FileInfo>> find_old_downloads(const FindOldDownloadsArgs& args,
                                                       const Env& env) {
  const std::string& downloads = env.places.downloads;
  if (downloads.empty()) {
    return core::fail("Cannot find Downloads folder");
  }
  const std::uint64_t cutoff = cutoff_seconds(args.days_old, env.now());
  std::vector<core::FileInfo> items;
  const auto excluded = env.excluded->for_walk(downloads);
  if (excluded.everything()) {
    return items;
  }
  const core::Status listed = core::list_folder(downloads, true, [&](const core::WalkEntry& e) {
    const auto age = static_cast<std::uint64_t>(core::unix_seconds_clamped(e.modified));
    if (age < cutoff && !excluded.covers(e.path)) {
      items.push_back(old_item(e, *env.excluded));
    }
  });
  if (!listed) {
    return listed.error();
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.size > b.size; });
  return items;
}

} // namespace cindral::cmd
