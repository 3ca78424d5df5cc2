// What the explore index's workers share while they walk: the store they append to, the queue
// of folders handed over between them, and the way back into a folder from the root.
#pragma once

#include "core/explore_store.hpp"
#include "core/folder_edge.hpp"
#include "core/index_edge.hpp"
#include "core/path_text.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace cindral::core {

inline constexpr std::size_t kNameBlock = std::size_t{64} * 1024; // divides the arena's chunks
inline constexpr std::size_t kMaxNameBytes = std::size_t{1} << 32;

// Sub-folders of `folder` in [from, to) still to be entered; `ino` proves a reopened folder is
// the one that was read.
struct Task {
  EntryId folder = 0;
  std::uint64_t ino = 0;
  EntryId from = 0;
  EntryId to = 0;
};

class IndexShared {
public:
  // `store` has its root path already.
  IndexShared(ExploreIndex::Store& store, IndexProgress& progress, const FolderHandle& root,
              std::uint64_t root_dev, const std::vector<FolderIdentity>& excluded)
      : store_(store), progress_(progress), root_(root), root_dev_(root_dev), excluded_(excluded),
        fills_every_read_(core::fills_every_read(root)),
        root_is_cache_folder_(
            is_cache_folder_name(last_component(without_trailing_separators(store.root_path)))) {}

  ExploreIndex::Store& store() { return store_; }
  IndexProgress& progress() { return progress_; }
  std::uint64_t root_dev() const { return root_dev_; }
  // Whether a folder met with this identity is one the user excluded.
  bool excluded(std::uint64_t dev, std::uint64_t ino) const {
    return !excluded_.empty() &&
           std::binary_search(excluded_.begin(), excluded_.end(), FolderIdentity{dev, ino});
  }
  bool stopping() const {
    return progress_.stop.load(std::memory_order_relaxed) ||
           failed_.load(std::memory_order_relaxed);
  }
  bool failed() const { return failed_.load(); }
  // Whether the root's file system fills every listing read as far as the buffer goes (the
  // whole walk stays on it).
  bool fills_every_read() const { return fills_every_read_; }
  // Whether the root is a cache folder, named by the last part of its path.
  bool root_is_cache_folder() const { return root_is_cache_folder_; }
  void fail() { failed_.store(true); }

  // The first of `count` new contiguous entries (folder slots), or kNoEntry when the index is
  // full; then the build fails.
  EntryId take_entries(std::size_t count);
  EntryId take_folders(std::size_t count);
  // A new block of the name arena, or kMaxNameBytes when it is full.
  std::size_t take_name_block();

  // The next task for a worker (`was_busy`: it finished one); false when all work is done or
  // the build is stopping.
  bool next_task(Task& task, bool was_busy);
  bool someone_hungry() const { return hungry_.load(std::memory_order_relaxed) > 0; }
  void give(const Task& task);

  // Opens a folder of the index again from the root, one name at a time; kFolderReplaced when
  // what is there now is not the folder that was read.
  FolderOpen reopen(EntryId folder, std::uint64_t ino);

private:
  template <class Table>
  std::size_t take(Table& table, std::size_t& used, std::size_t count, std::size_t limit);

  ExploreIndex::Store& store_;
  IndexProgress& progress_;
  const FolderHandle& root_;
  std::uint64_t root_dev_;
  const std::vector<FolderIdentity>& excluded_; // sorted
  bool fills_every_read_;
  bool root_is_cache_folder_;
  std::atomic<bool> failed_{false};
  std::mutex grow_mutex_;
  std::mutex queue_mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  unsigned busy_ = 0;
  std::atomic<unsigned> hungry_{0};
};

} // namespace cindral::core
