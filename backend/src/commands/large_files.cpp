// find_large_files: the largest of the first candidates the walk meets under a folder, each a
// regular file at or above the threshold, within six levels, none inside a trash folder.
#include "commands.hpp"
#include "commands/findings_excluded.hpp"
#include "core/file_info.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace cindral::cmd {
namespace {

constexpr std::uint64_t kBytesPerMb = 1048576;
constexpr std::uint64_t kMaxDepth = 6;
constexpr std::size_t kMaxCandidates = 200;
constexpr std::size_t kMaxResults = 100;

// A threshold past 2^64 bytes is out of reach rather than wrapped round to a small one.
std::uint64_t threshold_bytes(std::uint64_t megabytes) {
  if (megabytes > std::numeric_limits<std::uint64_t>::max() / kBytesPerMb) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return megabytes * kBytesPerMb;
}

bool counts_as_file(core::EntryKind kind) {
  return kind == core::EntryKind::File || kind == core::EntryKind::Other;
}

// The candidates kept, largest length first (equal lengths in walk order): the 100 longest and
// also the 100 largest on disk. The page ranks by either measure, and a sparse image that is long
// but holds few blocks must not push out a file that takes more of the disk.
std::vector<core::FileInfo> keep_largest(std::vector<core::FileInfo> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.size > b.size; });
  if (candidates.size() <= kMaxResults) {
    return candidates;
  }
  std::vector<std::size_t> on_disk(candidates.size());
  std::iota(on_disk.begin(), on_disk.end(), std::size_t{0});
  std::stable_sort(on_disk.begin(), on_disk.end(), [&](std::size_t a, std::size_t b) {
    return candidates[a].disk_size > candidates[b].disk_size;
  });
  std::vector<bool> kept(candidates.size(), false);
  std::fill_n(kept.begin(), kMaxResults, true);
  for (std::size_t i = 0; i < kMaxResults; ++i) {
    kept[on_disk[i]] = true;
  }
  std::vector<core::FileInfo> out;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (kept[i]) {
      out.push_back(std::move(candidates[i]));
    }
  }
  return out;
}

} // namespace

Result<std::vector<core::FileInfo>> find_large_files(const FindLargeFilesArgs& args,
                                                     const Env& env) {
  const std::uint64_t threshold = threshold_bytes(args.min_size_mb);
  const auto excluded = findings_excluded(env);
  std::vector<core::FileInfo> candidates;
  core::WalkOptions options;
  options.max_depth = kMaxDepth;
  options.include_start = true; // a file named as the folder is a candidate itself
  options.metadata_for_all = false;
  options.excluded = excluded.get();
  core::walk(args.dir_path, options, [&](const core::WalkEntry& entry) {
    if (counts_as_file(entry.kind) && entry.size >= threshold) {
      candidates.push_back(core::file_info(entry, core::AccessTime::Filled));
    }
    return candidates.size() >= kMaxCandidates ? core::WalkControl::Stop
                                               : core::WalkControl::Continue;
  });
  for (auto& candidate : candidates) {
    if (candidate.file_id.empty()) {
      core::fill_identity(candidate); // a walk that reads no identities (Windows) left it out
    }
  }
  return keep_largest(std::move(candidates));
}

} // namespace cindral::cmd
