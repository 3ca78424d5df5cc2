// find_old_downloads: the entries at the top of the Downloads folder last written more than a
// number of days ago, links judged by their targets, folders measured in full as du measures
// them. A Downloads folder that does not exist holds nothing old.
#include "commands.hpp"
#include "commands/findings_excluded.hpp"
#include "commands/folder_measure.hpp"
#include "core/file_info.hpp"
#include "core/os_error.hpp"
#include "core/timestamp.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>

namespace cindral::cmd {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86400;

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

// A folder's sizes are its whole tree's; a file's are its own (through a link, its target's).
core::FileInfo old_item(const core::WalkEntry& entry,
                        const std::vector<core::FolderIdentity>& excluded, CountedFiles& counted) {
  core::FileInfo info = core::file_info(entry, core::AccessTime::Filled);
  if (entry.kind == core::EntryKind::Directory) {
    const FolderMeasure measure = measure_folder(info.path, excluded, counted);
    info.size = measure.bytes;
    info.disk_size = measure.disk_bytes;
    info.sparse = false;
    info.is_dir = true;
  } else if (info.file_id.empty()) {
    core::fill_identity(info);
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
  const auto skipped = findings_excluded(env);
  const auto excluded = skipped->for_walk(downloads);
  if (excluded.everything()) {
    return items;
  }
  const auto identities = skipped->identities();
  CountedFiles counted; // shared by the folders, as the page adds them up
  const core::Status listed = core::list_folder(downloads, true, [&](const core::WalkEntry& e) {
    const auto age = static_cast<std::uint64_t>(core::unix_seconds_clamped(e.modified));
    if (age < cutoff && !excluded.covers(e.path)) {
      items.push_back(old_item(e, identities, counted));
    }
  });
  if (!listed) {
    // A standard folder the user never made (or removed) is none, not a failure; any other reason
    // it cannot be listed is reported.
    if (listed.error().text == core::os_error_reason(ENOENT) &&
        !core::path_metadata(downloads, false)) {
      return std::vector<core::FileInfo>{};
    }
    return listed.error();
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.size > b.size; });
  return items;
}

} // namespace cindral::cmd
