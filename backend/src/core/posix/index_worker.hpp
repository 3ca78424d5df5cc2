// One thread of the explore index's walk. It walks depth-first on its own, holding the
// descriptors of the folders it is inside (at most its share of the limit; outer ones are
// closed and reopened through ".." on the way back), and when another worker waits for work
// it hands over sub-folders still ahead of it, nearest the top first.
#pragma once

#include "core/index_build.hpp"
#include "core/posix/index_listing.hpp"
#include "core/posix/index_shared.hpp"
#include "core/posix/unique_fd.hpp"

#include <sys/stat.h>
#include <vector>

namespace cindral::core {

class IndexWorker {
public:
  IndexWorker(IndexShared& shared, std::size_t max_open)
      : shared_(shared), max_open_(max_open), names_(shared) {}
  IndexWorker(const IndexWorker&) = delete;
  IndexWorker& operator=(const IndexWorker&) = delete;
  IndexWorker(IndexWorker&&) = delete;
  IndexWorker& operator=(IndexWorker&&) = delete;
  ~IndexWorker() { close_all(); }

  // Takes tasks until the walk is done. Anything thrown (memory running out) stops every
  // worker; the build then fails as a whole.
  void run();

  // Lists the folder open at `fd` into the index; false when the index is full.
  bool read_folder(EntryId folder, int fd);
  // Stores an entry's name in this worker's block of the arena; false when the arena is full.
  bool store_name(const char* name, IndexEntry& e);
  // Kind, sizes, time and group of an entry from its metadata.
  static void fill(IndexEntry& e, const struct stat& st, const char* name);

  std::vector<LinkedFile>& links() { return links_; }

private:
  // A folder this worker is inside: its descriptor (invalid while closed to stay within the
  // limit) and the range of its children still ahead.
  struct Frame {
    EntryId folder = 0;
    UniqueFd fd;
    std::uint64_t ino = 0; // taken when first needed: to park it or hand part of it over
    EntryId next = 0;
    EntryId end = 0;
  };

  int examine(int dir_fd, const char* name, unsigned char type, EntryId id);
  void examine_unopened(int dir_fd, const char* name, EntryId id, int error);
  bool below_cache_folder(EntryId folder) const;
  bool give_folder_slots(EntryId first, std::size_t count, std::size_t folders);
  void mark_unreadable(EntryId id, int error);
  void run_task(const Task& task);
  bool enter(EntryId child);
  void park_oldest();
  void pop();
  void reopen_below(int child_fd);
  void give_up(Frame& frame, int error);
  void share();
  EntryId cut_for_sharing(std::size_t frame_at, EntryId first);
  EntryId first_folder(Frame& frame) const;
  bool has_folder(EntryId from, EntryId to) const;
  bool is_pending_folder(EntryId id) const;
  void close_all();

  IndexShared& shared_;
  std::size_t max_open_;
  std::size_t open_ = 0;
  std::vector<Frame> frames_;
  NameWriter names_;
  IndexListing listing_;
  std::vector<LinkedFile> links_;
  bool in_cache_ = false; // the folder being read is a cache folder or below one
};

} // namespace cindral::core
