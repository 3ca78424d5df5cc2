// The explore index's walk, one worker's part.
#include "core/posix/index_worker.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace cindral::core {
namespace {

constexpr int kWorkerDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

} // namespace

void IndexWorker::run() {
  Task task;
  bool busy = false;
  while (shared_.next_task(task, busy)) {
    busy = true;
    try {
      run_task(task);
    } catch (...) {
      close_all();
      shared_.fail();
    }
  }
}

bool IndexWorker::read_folder(EntryId folder, int fd) {
  bool stored = true;
  const int error = listing_.read(fd, names_, stored, shared_.short_read_is_end());
  const std::size_t count = listing_.count();
  const EntryId first = stored ? shared_.take_entries(count) : kNoEntry;
  if (first == kNoEntry) {
    return false;
  }
  auto& store = shared_.store();
  in_cache_ = below_cache_folder(folder);
  EntryId id = first;
  std::uint64_t bytes = 0;
  std::size_t folders = 0;
  int stat_error = 0;
  listing_.for_each(store, [&](const char* name, std::uint32_t offset, unsigned char type) {
    IndexEntry& e = *std::construct_at(&store.entries[id]);
    e.parent = folder;
    e.name = offset;
    const int failed = examine(fd, name, type, id);
    stat_error = stat_error != 0 ? stat_error : failed;
    bytes += e.size;
    folders += e.kind == IndexKind::Folder ? 1 : 0;
    ++id;
  });
  if (!give_folder_slots(first, count, folders)) {
    return false;
  }
  IndexFolder& dir = store.folders[store.entries[folder].folder];
  dir.first_child = first;
  dir.child_count = static_cast<std::uint32_t>(count);
  if (error != 0 || stat_error != 0) {
    mark_unreadable(folder, error != 0 ? error : stat_error);
  }
  auto& progress = shared_.progress();
  progress.entries.fetch_add(count, std::memory_order_relaxed);
  progress.bytes.fetch_add(bytes, std::memory_order_relaxed);
  listing_.trim();
  return true;
}

// Takes the metadata of one listed name (a link itself, never its target) into entry `id`;
// 0, or why it could not be examined when that means the folder cannot be read in full.
int IndexWorker::examine(int dir_fd, const char* name, unsigned char type, EntryId id) {
  IndexEntry& e = shared_.store().entries[id];
  if (type == DT_DIR) {
    e.kind = IndexKind::Folder; // examined through its descriptor once opened: one lookup less
    return 0;
  }
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
    // Listed but not examined: gone meanwhile, or the folder grants listing but not search.
    const int error = errno;
    e.kind = type == DT_LNK   ? IndexKind::Symlink
             : type == DT_REG ? IndexKind::File
                              : IndexKind::Other;
    return error == ENOENT ? 0 : error;
  }
  fill(e, st, name);
  if (in_cache_ && e.kind == IndexKind::File) {
    e.group = TypeGroup::Cache;
  }
  if (e.kind == IndexKind::Folder && static_cast<std::uint64_t>(st.st_dev) != shared_.root_dev()) {
    e.mark = IndexMark::MountPoint;
  } else if (e.kind == IndexKind::Folder && shared_.excluded(st.st_dev, st.st_ino)) {
    e.mark = IndexMark::Excluded;
  } else if (e.kind != IndexKind::Folder && st.st_nlink > 1) {
    const auto nlink = std::min<std::uint64_t>(st.st_nlink, UINT32_MAX);
    links_.push_back({st.st_dev, st.st_ino, id, static_cast<std::uint32_t>(nlink)});
  }
  return 0;
}

// Whether `folder` is a cache folder or lies below one (the root named by the last part of its
// path).
bool IndexWorker::below_cache_folder(EntryId folder) const {
  const auto& store = shared_.store();
  for (EntryId at = folder; at != kNoEntry; at = store.entries[at].parent) {
    std::string_view name(&store.names[store.entries[at].name]);
    if (at == 0) {
      const auto cut = name.find_last_of('/', name.size() > 1 ? name.size() - 2 : 0);
      name = cut == std::string_view::npos ? name : name.substr(cut + 1);
      name = name.ends_with('/') ? name.substr(0, name.size() - 1) : name;
    }
    if (is_cache_folder_name(name)) {
      return true;
    }
  }
  return false;
}

// Gives the sub-folders among entries [first, first + count) their slots in the folder table.
bool IndexWorker::give_folder_slots(EntryId first, std::size_t count, std::size_t folders) {
  auto& store = shared_.store();
  EntryId slot = shared_.take_folders(folders);
  if (slot == kNoEntry) {
    return false;
  }
  std::uint64_t queued = 0;
  for (EntryId id = first; id < first + count; ++id) {
    IndexEntry& e = store.entries[id];
    if (e.kind == IndexKind::Folder) {
      e.folder = slot++;
      std::construct_at(&store.folders[e.folder]);
      queued += e.mark == IndexMark::None ? 1 : 0;
    }
  }
  shared_.progress().folders_queued.fetch_add(queued, std::memory_order_relaxed);
  return true;
}

void IndexWorker::fill(IndexEntry& e, const struct stat& st, const char* name) {
  e.size = static_cast<std::uint64_t>(st.st_size);
  e.disk = static_cast<std::uint64_t>(st.st_blocks) * 512;
  e.modified = st.st_mtim.tv_sec;
  if (S_ISDIR(st.st_mode)) {
    e.kind = IndexKind::Folder;
  } else if (S_ISLNK(st.st_mode)) {
    e.kind = IndexKind::Symlink;
  } else if (S_ISREG(st.st_mode)) {
    e.kind = IndexKind::File;
    e.group = type_group_of(name);
  } else {
    e.kind = IndexKind::Other;
  }
}

bool IndexWorker::store_name(const char* name, IndexEntry& e) {
  bool fresh = false;
  const std::size_t at = names_.put(name, fresh);
  e.name = static_cast<std::uint32_t>(at);
  return at != kMaxNameBytes;
}

void IndexWorker::mark_unreadable(EntryId id, int error) {
  IndexEntry& e = shared_.store().entries[id];
  e.mark = IndexMark::Unreadable;
  e.error = static_cast<std::uint16_t>(error);
}

void IndexWorker::run_task(const Task& task) {
  const int opened = shared_.reopen(task.folder, task.ino);
  Frame top{task.folder, UniqueFd(opened), task.ino, task.from, task.to};
  if (opened < 0) {
    give_up(top, -opened);
    return;
  }
  frames_.push_back(std::move(top));
  ++open_;
  while (!frames_.empty() && !shared_.stopping()) {
    const EntryId child = first_folder(frames_.back());
    if (child == kNoEntry) {
      pop();
      continue;
    }
    ++frames_.back().next;
    if (!enter(child)) {
      shared_.fail();
    } else if (shared_.someone_hungry()) {
      share();
    }
  }
  close_all();
}

// Opens and reads a sub-folder of the top frame, which it then becomes.
bool IndexWorker::enter(EntryId child) {
  auto& store = shared_.store();
  shared_.progress().folders_queued.fetch_sub(1, std::memory_order_relaxed);
  const char* name = &store.names[store.entries[child].name];
  const int opened = open_folder_at(frames_.back().fd.get(), name, shared_.root_dev());
  if (opened < 0) {
    examine_unopened(frames_.back().fd.get(), name, child, -opened);
    return true;
  }
  UniqueFd fd(opened);
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0) {
    fill(store.entries[child], st, name);
    shared_.progress().bytes.fetch_add(static_cast<std::uint64_t>(st.st_size),
                                       std::memory_order_relaxed);
    if (shared_.excluded(st.st_dev, st.st_ino)) {
      store.entries[child].mark = IndexMark::Excluded;
      return true;
    }
  }
  if (open_ >= max_open_) {
    park_oldest();
  }
  const int dir_fd = fd.get();
  frames_.push_back({child, std::move(fd), 0, 0, 0}); // its inode is taken when first needed
  ++open_;
  if (!read_folder(child, dir_fd)) {
    return false;
  }
  const IndexFolder& dir = store.folders[store.entries[child].folder];
  frames_.back().next = dir.first_child;
  frames_.back().end = dir.first_child + dir.child_count;
  return true;
}

// Takes what can be had of a listed folder that could not be opened: its metadata by name
// (a mount point's, or a folder's that grants no reading), marked with why it was not entered.
// What has meanwhile become something else is examined as what it is now.
void IndexWorker::examine_unopened(int dir_fd, const char* name, EntryId id, int error) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
    mark_unreadable(id, error);
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    examine(dir_fd, name, DT_UNKNOWN, id);
    return;
  }
  IndexEntry& e = shared_.store().entries[id];
  fill(e, st, name);
  if (error == EXDEV || static_cast<std::uint64_t>(st.st_dev) != shared_.root_dev()) {
    e.mark = IndexMark::MountPoint;
  } else if (shared_.excluded(st.st_dev, st.st_ino)) {
    e.mark = IndexMark::Excluded;
  } else {
    mark_unreadable(id, error);
  }
}

// Closes the outermost descriptor still open to stay within this worker's share, keeping the
// folder's inode to know it again when the walk comes back to it.
void IndexWorker::park_oldest() {
  for (Frame& frame : frames_) {
    if (frame.fd.valid()) {
      frame.ino = frame.ino != 0 ? frame.ino : inode_of(frame.fd.get());
      frame.fd.reset();
      --open_;
      return;
    }
  }
}

// Leaves the top folder, reopening the one below if it was closed.
void IndexWorker::pop() {
  const UniqueFd done = std::move(frames_.back().fd);
  frames_.pop_back();
  if (!frames_.empty() && !frames_.back().fd.valid()) {
    reopen_below(done.get());
  }
  if (done.valid()) {
    --open_;
  }
}

// Reopens the (new) top frame through its child's "..", when that still leads to it, else from
// the root; when neither does, the sub-folders still ahead in it are marked with the reason.
void IndexWorker::reopen_below(int child_fd) {
  Frame& below = frames_.back();
  struct stat st {};
  UniqueFd up(child_fd >= 0 ? ::openat(child_fd, "..", kWorkerDirFlags) : -1);
  if (up.valid() && ::fstat(up.get(), &st) == 0 &&
      static_cast<std::uint64_t>(st.st_dev) == shared_.root_dev() &&
      static_cast<std::uint64_t>(st.st_ino) == below.ino) {
    below.fd = std::move(up);
    ++open_;
    return;
  }
  const int reopened = shared_.reopen(below.folder, below.ino);
  if (reopened < 0) {
    give_up(below, -reopened);
    return;
  }
  below.fd = UniqueFd(reopened);
  ++open_;
}

// Marks the sub-folders still ahead in a folder that cannot be reached again with the reason,
// instead of reading them; the frame has nothing left to do.
void IndexWorker::give_up(Frame& frame, int error) {
  for (EntryId id = frame.next; id < frame.end; ++id) {
    if (is_pending_folder(id)) {
      mark_unreadable(id, error);
      shared_.progress().folders_queued.fetch_sub(1, std::memory_order_relaxed);
    }
  }
  frame.next = frame.end;
}

// Hands sub-folders still ahead to the queue, from the outermost folder that has any.
void IndexWorker::share() {
  for (std::size_t at = 0; at < frames_.size(); ++at) {
    const EntryId first = first_folder(frames_[at]);
    if (first == kNoEntry) {
      continue;
    }
    Frame& frame = frames_[at];
    const EntryId cut = cut_for_sharing(at, first);
    if (cut != kNoEntry) {
      frame.ino = frame.ino != 0 ? frame.ino : inode_of(frame.fd.get());
      shared_.give({frame.folder, frame.ino, cut, frame.end});
      frame.end = cut;
    }
    return;
  }
}

// Where to split the sub-folders ahead in frame `frame_at` (the first at `first`): the second
// half goes, or all of them when this worker keeps others further in. It never gives away its
// last one, which would only swap the idle thread for another (and on a chain of single
// folders, make each one reopen the whole chain from the root). kNoEntry: nothing to give.
EntryId IndexWorker::cut_for_sharing(std::size_t frame_at, EntryId first) {
  const Frame& frame = frames_[frame_at];
  const EntryId half = first + (frame.end - first) / 2;
  if (has_folder(first, half) && has_folder(half, frame.end)) {
    return half;
  }
  for (std::size_t i = frame_at + 1; i < frames_.size(); ++i) {
    if (first_folder(frames_[i]) != kNoEntry) {
      return first;
    }
  }
  return has_folder(first + 1, frame.end) ? first + 1 : kNoEntry;
}

// The first sub-folder still ahead in a frame (moving past what is not one), or kNoEntry.
EntryId IndexWorker::first_folder(Frame& frame) const {
  while (frame.next < frame.end && !is_pending_folder(frame.next)) {
    ++frame.next;
  }
  return frame.next < frame.end ? frame.next : kNoEntry;
}

bool IndexWorker::has_folder(EntryId from, EntryId to) const {
  for (EntryId id = from; id < to; ++id) {
    if (is_pending_folder(id)) {
      return true;
    }
  }
  return false;
}

bool IndexWorker::is_pending_folder(EntryId id) const {
  const IndexEntry& e = shared_.store().entries[id];
  return e.kind == IndexKind::Folder && e.mark == IndexMark::None;
}

void IndexWorker::close_all() {
  frames_.clear();
  open_ = 0;
}

} // namespace cindral::core
