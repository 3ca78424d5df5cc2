// The explore index workers' shared queue, the growth of the store under one lock, and
// reaching a folder again from the root.
#include "core/index_shared.hpp"

#include "core/index_edge.hpp"

#include <algorithm>
#include <vector>

namespace cindral::core {
namespace {

// Because take() returns its limit when it fails, a failed take of entries or folders yields
// kNoEntry, the value their callers test for.
constexpr std::size_t kMaxIds = kNoEntry; // ids stay below kNoEntry

} // namespace

// The mutex lets only one worker grow a table at a time. Room for used + count is reserved before
// the range is handed out, so [first, first + count) belongs to this caller alone. For example,
// used 10 and count 4 returns 10 and leaves used at 14. Running past the limit or failing to
// reserve fails the whole build and returns the limit itself.
template <class Table>
std::size_t IndexShared::take(Table& table, std::size_t& used, std::size_t count,
                              std::size_t limit) {
  const std::lock_guard lock(grow_mutex_);
  if (used + count > limit || !table.reserve(used + count)) {
    fail();
    return limit;
  }
  const std::size_t first = used;
  used += count;
  return first;
}

EntryId IndexShared::take_entries(std::size_t count) {
  return static_cast<EntryId>(take(store_.entries, store_.entry_count, count, kMaxIds));
}

EntryId IndexShared::take_folders(std::size_t count) {
  return static_cast<EntryId>(take(store_.folders, store_.folder_count, count, kMaxIds));
}

std::size_t IndexShared::take_name_block() {
  return take(store_.names, store_.name_bytes, kNameBlock, kMaxNameBytes);
}

bool IndexShared::next_task(Task& task, bool was_busy) {
  std::unique_lock lock(queue_mutex_);
  // busy_ counts workers that hold a task. A returning worker drops its own count first, so an
  // empty queue with busy_ at 0 means no one is left to give work.
  busy_ -= was_busy ? 1 : 0;
  for (;;) {
    if (!queue_.empty() && !stopping()) {
      task = queue_.front();
      queue_.pop_front();
      ++busy_;
      return true;
    }
    if (busy_ == 0 || stopping()) {
      wake_.notify_all(); // the others waiting see the end too
      return false;
    }
    // While a worker waits it is counted in hungry_, so working threads see someone_hungry() and
    // split off work for it.
    hungry_.fetch_add(1);
    wake_.wait(lock);
    hungry_.fetch_sub(1);
  }
}

void IndexShared::give(const Task& task) {
  {
    const std::lock_guard lock(queue_mutex_);
    queue_.push_back(task);
  }
  wake_.notify_one();
}

// Parent links are followed up to entry 0, the root, and the names are then opened from the root
// down. For example, folder 7 under 3 under the root gives the chain [7, 3], which is opened as 3
// and then 7.
FolderOpen IndexShared::reopen(EntryId folder, std::uint64_t ino) {
  std::vector<EntryId> chain;
  for (EntryId at = folder; at != 0; at = store_.entries[at].parent) {
    chain.push_back(at);
  }
  FolderOpen held = duplicate_folder(root_);
  std::reverse(chain.begin(), chain.end()); // root first
  for (const EntryId link : chain) {
    if (held.error != 0) {
      return held;
    }
    held = open_child_folder(held.folder, &store_.names[store_.entries[link].name], root_dev_);
  }
  FolderIdentity identity;
  // A folder that opened but whose inode differs from the one read earlier is reported as replaced
  // instead of being walked.
  if (held.error == 0 && (folder_identity(held.folder, identity) != 0 || identity.inode != ino)) {
    return {FolderHandle(), kFolderReplaced};
  }
  return held;
}

} // namespace cindral::core
