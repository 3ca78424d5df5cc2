// find_large_files: the largest of the first candidates the walk meets under a folder, each a
// regular file at or above the threshold, within six levels.
#include "commands.hpp"
#include "core/file_info.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <limits>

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

} // namespace

Result<std::vector<core::FileInfo>> find_large_files(const FindLargeFilesArgs& args,
                                                     const Env& env) {
  const std::uint64_t threshold = threshold_bytes(args.min_size_mb);
  std::vector<core::FileInfo> candidates;
  core::WalkOptions options;
  options.max_depth = kMaxDepth;
  options.include_start = true; // a file named as the folder is a candidate itself
  options.metadata_for_all = false;
  options.excluded = env.excluded.get();
  core::walk(args.dir_path, options, [&](const core::WalkEntry& entry) {
    if (counts_as_file(entry.kind) && entry.size >= threshold) {
      candidates.push_back(core::file_info(entry, core::AccessTime::Filled));
    }
    return candidates.size() >= kMaxCandidates ? core::WalkControl::Stop
                                               : core::WalkControl::Continue;
  });
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.size > b.size; });
  if (candidates.size() > kMaxResults) {
    candidates.resize(kMaxResults);
  }
  return candidates;
}

} // namespace cindral::cmd
