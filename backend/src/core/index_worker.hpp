// One thread of the explore index's walk. It walks depth-first on its own, holding the
// handles of the folders it is inside (at most its share of the limit; outer ones are parked
// and taken up again on the way back), and when another worker waits for work it hands over
// sub-folders still ahead of it, nearest the top first.
#pragma once

#include "core/bounded_folder_stack.hpp"
#include "core/folder_edge.hpp"
#include "core/index_build.hpp"
#include "core/index_listing.hpp"
#include "core/index_shared.hpp"
#include "core/walk.hpp"

#include <vector>

namespace cindral::core {

class IndexWorker {
public:
  IndexWorker(IndexShared& shared, std::size_t max_open);
  IndexWorker(const IndexWorker&) = delete;
  IndexWorker& operator=(const IndexWorker&) = delete;
  IndexWorker(IndexWorker&&) = delete;
  IndexWorker& operator=(IndexWorker&&) = delete;
  ~IndexWorker() { close_all(); }

  // Takes tasks until the walk is done. Anything thrown (memory running out) stops every
  // worker; the build then fails as a whole.
  void run();

  // Lists the held folder into the index; false when the index is full.
  bool read_folder(EntryId folder, const FolderHandle& handle);
  // Stores an entry's name in this worker's block of the arena; false when the arena is full.
  bool store_name(const char* name, IndexEntry& e);
  // Kind, sizes, time and group of an entry from its metadata.
  static void fill(IndexEntry& e, const WalkEntry& facts, const char* name);

  std::vector<LinkedFile>& links() { return links_; }

private:
  // A folder this worker is inside (its handle at the same level of held_) and the range of
  // its children still ahead.
  struct Frame {
    EntryId folder = 0;
    EntryId next = 0;
    EntryId end = 0;
  };

  int examine(const FolderHandle& dir, const char* name, const ListedName& listed, EntryId id);
  void examine_unopened(const FolderHandle& dir, const char* name, EntryId id, int error);
  void take_facts(const FolderHandle& dir, IndexEntry& e, WalkEntry& facts, const char* name,
                  EntryId id);
  bool below_cache_folder(EntryId folder) const;
  bool give_folder_slots(EntryId first, std::size_t count, std::size_t folders);
  void mark_unreadable(EntryId id, int error);
  void run_task(const Task& task);
  bool enter(EntryId child);
  void pop();
  void give_up(Frame& frame, int error);
  void share();
  EntryId cut_for_sharing(std::size_t frame_at, EntryId first);
  EntryId first_folder(Frame& frame) const;
  bool has_folder(EntryId from, EntryId to) const;
  bool is_pending_folder(EntryId id) const;
  void close_all();

  IndexShared& shared_;
  std::vector<Frame> frames_;
  BoundedFolderStack held_;
  BoundedFolderStack::NameAt name_at_; // a frame's folder's name, to come down to it again
  NameWriter names_;
  IndexListing listing_;
  std::vector<LinkedFile> links_;
  bool in_cache_ = false; // the folder being read is a cache folder or below one
  WalkEntry looked_;      // the entry examine() looked at last
};

} // namespace cindral::core
