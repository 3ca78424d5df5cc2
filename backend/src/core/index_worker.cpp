// The explore index's walk, one worker's part.
#include "core/index_worker.hpp"

#include "core/index_edge.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

namespace cindral::core {
namespace {

EntryKind kind_listed(ListedType type) {
  switch (type) {
  case ListedType::Folder:
    return EntryKind::Directory;
  case ListedType::File:
    return EntryKind::File;
  case ListedType::Symlink:
    return EntryKind::Symlink;
  default:
    return EntryKind::Other;
  }
}

// The metadata a listing carried for a name, as a look at the entry would give it.
WalkEntry facts_listed(const ListedName& listed, std::uint64_t device) {
  WalkEntry facts;
  facts.kind = kind_listed(listed.type);
  facts.size = listed.facts->size;
  facts.allocated = listed.facts->allocated;
  facts.modified = {listed.facts->modified, 0};
  facts.device = device;
  facts.inode = listed.facts->identity;
  facts.links = 0; // no listing tells
  return facts;
}

} // namespace

IndexWorker::IndexWorker(IndexShared& shared, std::size_t max_open)
    : shared_(shared), held_(max_open), names_(shared) {
  listing_.end_at_short_read(shared.fills_every_read());
  name_at_ = [this](std::size_t level) {
    return std::string_view(
        &shared_.store().names[shared_.store().entries[frames_[level].folder].name]);
  };
}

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

bool IndexWorker::read_folder(EntryId folder, const FolderHandle& handle) {
  bool stored = true;
  const int error = listing_.read(handle, names_, stored);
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
  listing_.for_each(store, [&](const char* name, std::uint32_t offset, const ListedName& listed) {
    IndexEntry& e = *std::construct_at(&store.entries[id]);
    e.parent = folder;
    e.name = offset;
    const int failed = examine(handle, name, listed, id);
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
int IndexWorker::examine(const FolderHandle& dir, const char* name, const ListedName& listed,
                         EntryId id) {
  IndexEntry& e = shared_.store().entries[id];
  if (listed.facts != nullptr) {
    WalkEntry facts = facts_listed(listed, shared_.root_dev());
    take_facts(dir, e, facts, name, id);
    return 0;
  }
  if (listed.type == ListedType::Folder) {
    e.kind = IndexKind::Folder; // examined through its handle once opened: one lookup less
    return 0;
  }
  WalkEntry& facts = looked_; // kept between entries: a look fills every field the index reads
  facts.other_file_system = false;
  if (const int error = look_at_child(dir, name, false, facts); error != 0) {
    // Listed but not examined: gone meanwhile, or the folder grants listing but not search.
    e.kind = listed.type == ListedType::Symlink ? IndexKind::Symlink
             : listed.type == ListedType::File  ? IndexKind::File
                                                : IndexKind::Other;
    return error == ENOENT ? 0 : error;
  }
  take_facts(dir, e, facts, name, id);
  return 0;
}

// Fills entry `id` of folder `dir` from its metadata and marks what the walk must not enter: a
// folder on another file system or one the user excluded. A file with more than one link, or
// whose count the listing did not give, is noted for the pass that counts each file once.
void IndexWorker::take_facts(const FolderHandle& dir, IndexEntry& e, WalkEntry& facts,
                             const char* name, EntryId id) {
  if (facts.kind == EntryKind::Symlink && is_mounted_volume(dir, name)) {
    facts.kind = EntryKind::Directory;
    facts.other_file_system = true;
  }
  fill(e, facts, name);
  if (in_cache_ && e.kind == IndexKind::File) {
    e.group = TypeGroup::Cache;
  }
  if (e.kind == IndexKind::Folder &&
      (facts.other_file_system || facts.device != shared_.root_dev())) {
    e.mark = IndexMark::MountPoint;
  } else if (e.kind == IndexKind::Folder && shared_.excluded(facts.device, facts.inode)) {
    e.mark = IndexMark::Excluded;
  } else if (e.kind != IndexKind::Folder && facts.links != 1) {
    const auto links = std::min<std::uint64_t>(facts.links, UINT32_MAX);
    links_.push_back({facts.device, facts.inode, id, static_cast<std::uint32_t>(links)});
  }
}

// Whether `folder` is a cache folder or lies below one.
bool IndexWorker::below_cache_folder(EntryId folder) const {
  const auto& store = shared_.store();
  for (EntryId at = folder; at != 0; at = store.entries[at].parent) {
    if (is_cache_folder_name(&store.names[store.entries[at].name])) {
      return true;
    }
  }
  return shared_.root_is_cache_folder();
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

void IndexWorker::fill(IndexEntry& e, const WalkEntry& facts, const char* name) {
  e.size = facts.size;
  e.disk = facts.allocated;
  e.modified = facts.modified.seconds;
  switch (facts.kind) {
  case EntryKind::Directory:
    e.kind = IndexKind::Folder;
    break;
  case EntryKind::Symlink:
    e.kind = IndexKind::Symlink;
    break;
  case EntryKind::File:
    e.kind = IndexKind::File;
    e.group = type_group_of(name);
    break;
  default:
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
  FolderOpen top = shared_.reopen(task.folder, task.ino);
  Frame frame{task.folder, task.from, task.to};
  if (top.error != 0) {
    give_up(frame, top.error);
    return;
  }
  frames_.push_back(frame);
  held_.push(std::move(top.folder), FolderIdentity{shared_.root_dev(), task.ino});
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
  FolderOpen opened = open_child_folder(held_.top(), name, shared_.root_dev());
  if (opened.error != 0) {
    examine_unopened(held_.top(), name, child, opened.error);
    return true;
  }
  WalkEntry facts;
  std::optional<FolderIdentity> identity;
  if (look_at_folder(opened.folder, facts) == 0) {
    fill(store.entries[child], facts, name);
    shared_.progress().bytes.fetch_add(facts.size, std::memory_order_relaxed);
    if (shared_.excluded(facts.device, facts.inode)) {
      store.entries[child].mark = IndexMark::Excluded;
      return true;
    }
    identity = FolderIdentity{facts.device, facts.inode};
  }
  frames_.push_back({child, 0, 0});
  held_.push(std::move(opened.folder), identity);
  if (!read_folder(child, held_.top())) {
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
void IndexWorker::examine_unopened(const FolderHandle& dir, const char* name, EntryId id,
                                   int error) {
  WalkEntry facts;
  if (look_at_child(dir, name, false, facts) != 0) {
    mark_unreadable(id, error);
    return;
  }
  if (facts.kind != EntryKind::Directory) {
    examine(dir, name, ListedName{}, id);
    return;
  }
  IndexEntry& e = shared_.store().entries[id];
  fill(e, facts, name);
  if (error == EXDEV || facts.other_file_system || facts.device != shared_.root_dev()) {
    e.mark = IndexMark::MountPoint;
  } else if (shared_.excluded(facts.device, facts.inode)) {
    e.mark = IndexMark::Excluded;
  } else {
    mark_unreadable(id, error);
  }
}

// Leaves the top folder. The one below it, if it was parked, is taken up again; when it cannot
// be, the sub-folders still ahead in it are marked with the reason.
void IndexWorker::pop() {
  const int error = held_.pop(name_at_);
  frames_.pop_back();
  if (error != 0 && !frames_.empty()) {
    give_up(frames_.back(), error);
  }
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
      const auto identity = held_.identity(at);
      shared_.give({frame.folder, identity ? identity->inode : 0, cut, frame.end});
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
  held_.clear();
}

} // namespace cindral::core
