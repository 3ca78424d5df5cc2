// The history's shared steps: the store opened, a build recorded, and a comparison turned into the
// records the page and the terminal read.
#include "commands/history.hpp"
#include "core/path_text.hpp"
#include "core/timestamp.hpp"
#include "platform/history_file.hpp"

#include <algorithm>
#include <utility>

namespace cindral::cmd {
namespace {

// Whole seconds only: the fraction part is zero.
std::string history_time_text(std::int64_t seconds) {
  return core::timestamp_text({seconds, 0});
}

// A path below the root as the commands write paths: with the system's separator.
std::string native_below(std::string path) {
  // The new large files' paths are joined to the root only after their '/' separators become the
  // system's.
  std::replace(path.begin(), path.end(), '/', core::kSeparator);
  return path;
}

// Folder levels of `path` below `root`: its components past the root's.
std::uint32_t levels_below(const std::string& root, const std::string& path) {
  // The caller's path is expected to start with `root`; only the part past the root's length is
  // read. Each run of non-separator characters counts as one level: for root "/h/a" and path
  // "/h/a/x//y/", the rest "/x//y/" gives 2.
  if (path.size() <= root.size()) {
    return 0;
  }
  const std::string_view rest = std::string_view(path).substr(root.size());
  std::uint32_t levels = 0;
  bool in_name = false;
  for (const char c : rest) {
    const bool separator = core::kSeparators.find(c) != std::string_view::npos;
    if (!separator && !in_name) {
      ++levels;
    }
    in_name = !separator;
  }
  return levels;
}

bool within(const std::string& folder, const std::string& path) {
  // An empty folder means the whole tree.
  return folder.empty() || path == folder || core::is_inside(folder, path);
}

core::ChangeEnd end_of(const ChangeSide& side) {
  // The id is empty for the live index side.
  return {side.id, history_time_text(side.tree.time), side.tree.root};
}

core::FolderChangeRecord change_record(const core::FolderChange& change) {
  core::FolderChangeRecord out;
  out.path = change.path;
  out.status = core::change_status_name(change.status);
  out.apparent_before = change.apparent_before;
  out.apparent_after = change.apparent_after;
  out.apparent_delta = change.apparent_delta;
  out.disk_before = change.disk_before;
  out.disk_after = change.disk_after;
  out.disk_delta = change.disk_delta;
  return out;
}

} // namespace

void HistoryNotes::add(const std::string& text) {
  const std::lock_guard lock(mutex_);
  // `told_` is never cleared, so a text once added is never pending again in this run, even after
  // take. Empty texts are ignored.
  if (!text.empty() && told_.insert(text).second) {
    pending_.push_back(text);
  }
}

std::string HistoryNotes::take() {
  const std::lock_guard lock(mutex_);
  std::string text;
  for (const auto& line : pending_) {
    // Lines are joined with newlines, with no trailing one.
    text.append(text.empty() ? "" : "\n").append(line);
  }
  pending_.clear();
  return text;
}

core::Result<core::HistoryStore> open_history(const core::Places& places, HistoryNotes* notes) {
  const auto file = platform::history_file_path(places);
  if (file.empty()) {
    return core::fail("There is no folder to keep the history in");
  }
  auto store = core::HistoryStore::open(file);
  // Only a store that opened has a notice to add; failures are left to the caller.
  if (store && notes != nullptr) {
    notes->add(store.value().notice());
  }
  return store;
}

core::Result<std::int64_t> record_index(core::HistoryStore& store, const core::ExploreIndex& index,
                                        std::int64_t time, const std::string& root) {
  // Stopped builds and trees read from a file are refused, so no snapshot records a tree the disk
  // was not fully read for.
  if (!index.complete()) {
    return core::fail("the build was stopped");
  }
  if (index.from_file()) {
    return core::fail("the tree was read from a file");
  }
  auto tree = core::size_tree_of(index, time, core::SizeTreeLimits{});
  // An empty `root` keeps the index's own root path.
  if (!root.empty()) {
    tree.root = root;
  }
  return store.record(tree);
}

void record_window_build(const core::Places& places, const core::ExploreIndex& index,
                         std::int64_t time, HistoryNotes* notes) {
  auto store = open_history(places, notes);
  if (!store) {
    if (notes != nullptr) {
      notes->add("This build was not kept in the history: " + store.error().text);
    }
    return;
  }
  auto recorded = record_index(store.value(), index, time);
  if (!recorded && notes != nullptr) {
    notes->add("This build was not kept in the history: " + recorded.error().text);
  }
}

core::SnapshotRecord snapshot_record(const core::SnapshotInfo& info) {
  return {info.id, history_time_text(info.time), info.root, info.apparent, info.disk, info.entries};
}

core::SizeTree whole_tree(const core::ExploreIndex& index, std::int64_t time) {
  // Unlike record_index, which uses size_tree_of's default, this passes false, for the whole-tree
  // comparison the header describes.
  return core::size_tree_of(index, time, core::SizeTreeLimits{}, false);
}

core::ChangesReport changes_report(const ChangeSide& older, const ChangeSide& newer,
                                   std::uint32_t depth, const std::string& folder) {
  const auto& root = newer.tree.root;
  // `depth` counts from `folder`, so the comparison goes `below` levels deeper: a folder two
  // levels down with depth 3 compares to level 5, capped at kMaxChangeDepth.
  const std::uint32_t below = folder.empty() ? 0 : levels_below(root, folder);
  const auto found =
      core::compare_trees(older.tree, newer.tree, std::min(below + depth, kMaxChangeDepth));
  core::ChangesReport out;
  out.from = end_of(older);
  out.to = end_of(newer);
  for (const auto& change : found.changes) {
    // The changes are filtered by folder after the comparison; new large files are joined to the
    // root first, so they are filtered as full paths.
    if (within(folder, change.path)) {
      out.changes.push_back(change_record(change));
    }
  }
  for (const auto& file : found.new_large_files) {
    auto path = core::join_path(root, native_below(file.path));
    if (within(folder, path)) {
      out.new_large_files.push_back(
          {std::move(path), file.apparent, file.disk, history_time_text(file.modified)});
    }
  }
  return out;
}

std::int64_t seconds_of(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

} // namespace cindral::cmd
