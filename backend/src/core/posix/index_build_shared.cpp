// The explore index workers' shared queue, the growth of the store under one lock, and
// reaching a folder again from the root.
#include "core/posix/index_shared.hpp"
#include "core/posix/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace cindral::core {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t kMaxIds = kNoEntry; // ids stay below kNoEntry

std::atomic<bool> openat2_works{true};

// openat2 refuses to cross any mount, a bind mount of the same file system included; without
// it (old kernel, sandbox) only a change of device shows.
int open_without_crossing(int dir_fd, const char* name) {
  if (openat2_works.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(kDirFlags);
    how.resolve = RESOLVE_NO_XDEV;
    const long fd = ::syscall(SYS_openat2, dir_fd, name, &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
      return fd >= 0 ? static_cast<int>(fd) : -errno;
    }
    openat2_works.store(false, std::memory_order_relaxed);
  }
  const int fd = ::openat(dir_fd, name, kDirFlags);
  return fd >= 0 ? fd : -errno;
}

} // namespace

int open_folder_at(int dir_fd, const char* name, std::uint64_t root_dev) {
  UniqueFd fd(open_without_crossing(dir_fd, name));
  if (!fd.valid() || openat2_works.load(std::memory_order_relaxed)) {
    return fd.release(); // openat2 has already refused any crossing
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return -errno;
  }
  return static_cast<std::uint64_t>(st.st_dev) == root_dev ? fd.release() : -EXDEV;
}

std::uint64_t inode_of(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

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

int IndexShared::reopen(EntryId folder, std::uint64_t ino) {
  std::vector<EntryId> chain;
  for (EntryId at = folder; at != 0; at = store_.entries[at].parent) {
    chain.push_back(at);
  }
  UniqueFd fd(::fcntl(root_fd_, F_DUPFD_CLOEXEC, 0));
  if (!fd.valid()) {
    return -errno;
  }
  std::reverse(chain.begin(), chain.end()); // root first
  for (const EntryId link : chain) {
    const int next = open_folder_at(fd.get(), &store_.names[store_.entries[link].name], root_dev_);
    if (next < 0) {
      return next;
    }
    fd.reset(next);
  }
  return inode_of(fd.get()) == ino ? fd.release() : -ESTALE;
}

} // namespace cindral::core
