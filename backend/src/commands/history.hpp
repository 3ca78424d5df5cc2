// What the window's history commands and the terminal's `history` and `changes` share: the user's
// store opened, an index recorded, and the records of snapshots and of the changes between two
// trees. The notices of the store (a file set aside, a recording that failed) are held for the
// window until the page asks for them, each told once.
#pragma once

#include "core/explore_index.hpp"
#include "core/history_changes.hpp"
#include "core/history_store.hpp"
#include "core/places.hpp"
#include "core/records.hpp"
#include "core/result.hpp"
#include "core/size_tree.hpp"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cindral::cmd {

// Folder levels below the root a comparison lists unless asked otherwise.
inline constexpr std::uint32_t kDefaultChangeDepth = 3;
inline constexpr std::uint32_t kMaxChangeDepth = 4096;
inline constexpr std::int64_t kSecondsPerDay = 86400;
// A drive's free space is recorded at most this often.
inline constexpr std::int64_t kDrivePointSpacing = 3600;

// The notices the window tells the page once: the same text again in one run is dropped, so a
// store that cannot be opened is not told at every command.
class HistoryNotes {
public:
  void add(const std::string& text);
  // The pending notices, one a line; none are pending afterwards.
  std::string take();

private:
  std::mutex mutex_;
  std::vector<std::string> pending_;
  std::set<std::string> told_;
};

// The user's store (platform::history_file_path); the error when there is no place for one or it
// cannot be opened. A notice of opening goes to `notes` when given.
core::Result<core::HistoryStore> open_history(const core::Places& places, HistoryNotes* notes);

// A complete index recorded as a snapshot of `root` (its root path when empty), built at `time`.
core::Result<std::int64_t> record_index(core::HistoryStore& store, const core::ExploreIndex& index,
                                        std::int64_t time, const std::string& root = {});

// Records a complete window build; what goes wrong goes to `notes`, never to the build.
void record_window_build(const core::Places& places, const core::ExploreIndex& index,
                         std::int64_t time, HistoryNotes* notes);

core::SnapshotRecord snapshot_record(const core::SnapshotInfo& info);

// One side of a comparison: the tree and, for a snapshot, its id.
struct ChangeSide {
  std::optional<std::int64_t> id;
  core::SizeTree tree;
};

// The tree of a live or imported index compared as a whole (every folder kept).
core::SizeTree whole_tree(const core::ExploreIndex& index, std::int64_t time);

// `older` against `newer` down to `depth` levels below `folder` (the root when empty; a path of
// the newer tree, its separators as in the changes' paths).
core::ChangesReport changes_report(const ChangeSide& older, const ChangeSide& newer,
                                   std::uint32_t depth, const std::string& folder = {});

// Seconds since 1970 by the environment's clock.
std::int64_t seconds_of(std::chrono::system_clock::time_point time);

} // namespace cindral::cmd
