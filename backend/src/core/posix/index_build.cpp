// The explore index's walk on Linux. Each worker walks depth-first on its own, holding the
// descriptors of the folders it is inside (at most its share of the limit; deeper ones are
// closed and reopened through ".." on the way back). A worker that runs dry waits on a shared
// queue; busy workers notice and hand over half of the sub-folders still ahead of them,
// nearest the top first, so one deep folder never leaves a thread idle. A handed-over folder
// is reopened from the root one name at a time, never through a link or into another mount.
#include "core/posix/index_build.hpp"

#include "core/posix/index_listing.hpp"
#include "core/posix/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace cindral::core {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t kNameBlock = std::size_t{64} * 1024; // divides the arena's chunks
constexpr std::size_t kMaxIds = kNoEntry;                  // ids below kNoEntry
constexpr std::size_t kMaxNameBytes = std::size_t{1} << 32;

std::atomic<bool> openat2_works{true};

// Opens folder `name` below `dir_fd` without following a link or leaving the root's mount:
// the descriptor, or -errno (-EXDEV: another file system or a mount inside this one).
int open_folder_at(int dir_fd, const char* name, std::uint64_t root_dev, std::uint64_t& ino) {
  int fd = -1;
  if (openat2_works.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(kDirFlags);
    how.resolve = RESOLVE_NO_XDEV;
    fd = static_cast<int>(::syscall(SYS_openat2, dir_fd, name, &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
      openat2_works.store(false, std::memory_order_relaxed); // sandboxed or old kernel
    } else if (fd < 0) {
      return -errno;
    }
  }
  if (fd < 0) {
    fd = ::openat(dir_fd, name, kDirFlags);
    if (fd < 0) {
      return -errno;
    }
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return -error;
  }
  if (st.st_dev != root_dev) {
    ::close(fd);
    return -EXDEV;
  }
  ino = st.st_ino;
  return fd;
}

// Sub-folders of `folder` in [from, to) still to be entered, reached again through `ino`.
struct Task {
  EntryId folder = 0;
  std::uint64_t ino = 0;
  EntryId from = 0;
  EntryId to = 0;
};

class Shared {
public:
  Shared(ExploreIndex::Store& store, IndexProgress& progress, int root_fd, std::uint64_t root_dev)
      : store_(store), progress_(progress), root_fd_(root_fd), root_dev_(root_dev) {}

  ExploreIndex::Store& store() { return store_; }
  IndexProgress& progress() { return progress_; }
  std::uint64_t root_dev() const { return root_dev_; }
  bool stopping() const {
    return progress_.stop.load(std::memory_order_relaxed) ||
           failed_.load(std::memory_order_relaxed);
  }
  bool failed() const { return failed_.load(); }
  void fail() { failed_.store(true); }

  // The first of `count` new contiguous entries, or kNoEntry when the index is full.
  EntryId take_entries(std::size_t count) { return take(store_.entry_count, count, kMaxIds, 0); }
  EntryId take_folders(std::size_t count) { return take(store_.folder_count, count, kMaxIds, 1); }
  // A new block of the name arena, or kMaxNameBytes when it is full.
  std::size_t take_name_block() {
    const EntryId at = take(store_.name_bytes, kNameBlock, kMaxNameBytes, 2);
    return at == kNoEntry ? kMaxNameBytes : at;
  }

  // The next task for a worker; false when all work is done or the build is stopping.
  bool next_task(Task& task, bool was_busy) {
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
        wake_.notify_all();
        return false;
      }
      hungry_.fetch_add(1);
      wake_.wait(lock);
      hungry_.fetch_sub(1);
    }
  }

  bool someone_hungry() const { return hungry_.load(std::memory_order_relaxed) > 0; }

  void give(const Task& task) {
    {
      const std::lock_guard lock(queue_mutex_);
      queue_.push_back(task);
    }
    wake_.notify_one();
  }

  // Opens a folder of the index again from the root, one name at a time; -errno on failure,
  // -ESTALE when what is there now is not the folder that was read.
  int reopen(EntryId folder, std::uint64_t ino) {
    std::vector<EntryId> chain;
    for (EntryId at = folder; at != 0; at = store_.entries[at].parent) {
      chain.push_back(at);
    }
    UniqueFd fd(::fcntl(root_fd_, F_DUPFD_CLOEXEC, 0));
    if (!fd.valid()) {
      return -errno;
    }
    std::uint64_t found = root_ino_;
    std::reverse(chain.begin(), chain.end()); // root first
    for (const EntryId link : chain) {
      const int next =
          open_folder_at(fd.get(), &store_.names[store_.entries[link].name], root_dev_, found);
      if (next < 0) {
        return next;
      }
      fd.reset(next);
    }
    return found == ino ? fd.release() : -ESTALE;
  }
  void set_root_ino(std::uint64_t ino) { root_ino_ = ino; }

private:
  EntryId take(std::size_t& used, std::size_t count, std::size_t limit, int table) {
    const std::lock_guard lock(grow_mutex_);
    if (used + count > limit) {
      fail();
      return kNoEntry;
    }
    const bool room = table == 0   ? store_.entries.reserve(used + count)
                      : table == 1 ? store_.folders.reserve(used + count)
                                   : store_.names.reserve(used + count);
    if (!room) {
      fail();
      return kNoEntry;
    }
    const std::size_t first = used;
    used += count;
    return static_cast<EntryId>(first);
  }

  ExploreIndex::Store& store_;
  IndexProgress& progress_;
  int root_fd_;
  std::uint64_t root_dev_;
  std::uint64_t root_ino_ = 0;
  std::atomic<bool> failed_{false};
  std::mutex grow_mutex_;
  std::mutex queue_mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  unsigned busy_ = 0;
  std::atomic<unsigned> hungry_{0};
};

// A folder this worker is inside: its descriptor (-1 while closed to stay within the limit)
// and the range of its children still ahead.
struct Frame {
  EntryId folder = 0;
  int fd = -1;
  std::uint64_t ino = 0;
  EntryId next = 0;
  EntryId end = 0;
};

class Worker {
public:
  Worker(Shared& shared, std::size_t max_open) : shared_(shared), max_open_(max_open) {}
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { close_all(); }

  std::vector<LinkedFile>& links() { return links_; }

  // Takes tasks until the walk is done. Running out of memory stops every worker; the build
  // then fails as a whole.
  void run() {
    Task task;
    bool busy = false;
    while (shared_.next_task(task, busy)) {
      busy = true;
      try {
        run_task(task);
      } catch (const std::bad_alloc&) {
        close_all();
        shared_.fail();
      }
    }
  }

  // Lists the folder open at `fd` into the index; false when the index is full.
  bool read_folder(EntryId folder, int fd) {
    const int error = listing_.read(fd);
    const std::size_t count = listing_.count();
    const EntryId first = shared_.take_entries(count);
    if (first == kNoEntry) {
      return false;
    }
    auto& store = shared_.store();
    EntryId id = first;
    std::uint64_t bytes = 0;
    std::size_t folders = 0;
    bool named = true;
    int stat_error = 0;
    listing_.for_each([&](const char* name, unsigned char type) {
      IndexEntry& e = *std::construct_at(&store.entries[id]);
      e.parent = folder;
      named = named && store_name(name, e);
      const int failed = examine(fd, name, type, id);
      stat_error = stat_error != 0 ? stat_error : failed;
      bytes += e.size;
      folders += e.kind == IndexKind::Folder ? 1 : 0;
      ++id;
    });
    if (!named || !give_folder_slots(first, count, folders)) {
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
  // 0, or why it could not be examined when that says the folder cannot be read in full.
  int examine(int dir_fd, const char* name, unsigned char type, EntryId id) {
    IndexEntry& e = shared_.store().entries[id];
    struct stat st {};
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // Listed but not examined: gone meanwhile, or the folder grants listing but not search.
      const int error = errno;
      e.kind = type == DT_DIR   ? IndexKind::Folder
               : type == DT_LNK ? IndexKind::Symlink
               : type == DT_REG ? IndexKind::File
                                : IndexKind::Other;
      if (e.kind == IndexKind::Folder) {
        e.mark = IndexMark::Unreadable;
        e.error = static_cast<std::uint16_t>(error);
      }
      return error == ENOENT ? 0 : error;
    }
    fill(e, st, name);
    if (e.kind == IndexKind::Folder &&
        static_cast<std::uint64_t>(st.st_dev) != shared_.root_dev()) {
      e.mark = IndexMark::MountPoint;
    } else if (e.kind != IndexKind::Folder && st.st_nlink > 1) {
      links_.push_back({st.st_dev, st.st_ino, id});
    }
    return 0;
  }

  // Gives the sub-folders among entries [first, first + count) their slots in the folder table.
  bool give_folder_slots(EntryId first, std::size_t count, std::size_t folders) {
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

  static void fill(IndexEntry& e, const struct stat& st, const char* name) {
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

  // Stores an entry's name in this worker's block of the arena.
  bool store_name(const char* name, IndexEntry& e) {
    const std::size_t length = std::strlen(name) + 1;
    if (name_end_ - name_next_ < length) {
      name_next_ = shared_.take_name_block();
      if (name_next_ == kMaxNameBytes) {
        name_end_ = name_next_;
        return false;
      }
      name_end_ = name_next_ + kNameBlock;
    }
    std::memcpy(&shared_.store().names[name_next_], name, length);
    e.name = static_cast<std::uint32_t>(name_next_);
    name_next_ += length;
    return true;
  }

private:
  void mark_unreadable(EntryId id, int error) {
    IndexEntry& e = shared_.store().entries[id];
    e.mark = IndexMark::Unreadable;
    e.error = static_cast<std::uint16_t>(error);
  }

  void run_task(const Task& task) {
    const int fd = shared_.reopen(task.folder, task.ino);
    if (fd < 0) {
      Frame lost{task.folder, -1, task.ino, task.from, task.to};
      give_up(lost, -fd);
      return;
    }
    frames_.push_back({task.folder, fd, task.ino, task.from, task.to});
    ++open_;
    while (!frames_.empty() && !shared_.stopping()) {
      const EntryId child = next_folder(frames_.back());
      if (child == kNoEntry) {
        pop();
      } else if (!enter(child)) {
        shared_.fail();
      } else if (shared_.someone_hungry()) {
        share();
      }
    }
    close_all();
  }

  EntryId next_folder(Frame& frame) const {
    auto& store = shared_.store();
    while (frame.next < frame.end) {
      const EntryId id = frame.next++;
      const IndexEntry& e = store.entries[id];
      if (e.kind == IndexKind::Folder && e.mark == IndexMark::None) {
        return id;
      }
    }
    return kNoEntry;
  }

  // Opens and reads a sub-folder of the top frame; it becomes the new top frame.
  bool enter(EntryId child) {
    auto& store = shared_.store();
    shared_.progress().folders_queued.fetch_sub(1, std::memory_order_relaxed);
    std::uint64_t ino = 0;
    const int fd = open_folder_at(frames_.back().fd, &store.names[store.entries[child].name],
                                  shared_.root_dev(), ino);
    if (fd == -EXDEV) {
      store.entries[child].mark = IndexMark::MountPoint;
      return true;
    }
    if (fd < 0) {
      mark_unreadable(child, -fd);
      return true;
    }
    if (open_ >= max_open_) {
      park_oldest();
    }
    frames_.push_back({child, fd, ino, 0, 0});
    ++open_;
    if (!read_folder(child, fd)) {
      return false;
    }
    const IndexFolder& dir = store.folders[store.entries[child].folder];
    frames_.back().next = dir.first_child;
    frames_.back().end = dir.first_child + dir.child_count;
    return true;
  }

  void park_oldest() {
    for (Frame& frame : frames_) {
      if (frame.fd >= 0) {
        ::close(frame.fd);
        frame.fd = -1;
        --open_;
        return;
      }
    }
  }

  // Leaves the top folder; the one below is reopened if it was closed, through ".." when that
  // still leads to it, else from the root.
  void pop() {
    Frame done = frames_.back();
    frames_.pop_back();
    if (!frames_.empty() && frames_.back().fd < 0) {
      Frame& below = frames_.back();
      struct stat st {};
      const int up = done.fd >= 0 ? ::openat(done.fd, "..", kDirFlags) : -1;
      if (up >= 0 && ::fstat(up, &st) == 0 &&
          static_cast<std::uint64_t>(st.st_dev) == shared_.root_dev() &&
          static_cast<std::uint64_t>(st.st_ino) == below.ino) {
        below.fd = up;
      } else {
        if (up >= 0) {
          ::close(up);
        }
        const int fd = shared_.reopen(below.folder, below.ino);
        below.fd = fd >= 0 ? fd : -1;
        if (fd < 0) {
          give_up(below, -fd);
          below.next = below.end;
        }
      }
      open_ += below.fd >= 0 ? 1 : 0;
    }
    if (done.fd >= 0) {
      ::close(done.fd);
      --open_;
    }
  }

  // The sub-folders still ahead in a folder that cannot be reached again are marked with the
  // reason instead of being read.
  void give_up(const Frame& frame, int error) {
    auto& store = shared_.store();
    for (EntryId id = frame.next; id < frame.end; ++id) {
      const IndexEntry& e = store.entries[id];
      if (e.kind == IndexKind::Folder && e.mark == IndexMark::None) {
        mark_unreadable(id, error);
        shared_.progress().folders_queued.fetch_sub(1, std::memory_order_relaxed);
      }
    }
  }

  // Hands sub-folders ahead to the queue, from the outermost folder that has any: half of them,
  // or all when this worker keeps others further in. A worker never gives away its last one,
  // which would only swap the idle thread for another (and on a chain of single folders, make
  // each one reopen the whole chain from the root).
  void share() {
    std::size_t frame_at = 0;
    EntryId first = kNoEntry;
    for (; frame_at < frames_.size(); ++frame_at) {
      first = first_folder(frames_[frame_at]);
      if (first != kNoEntry) {
        break;
      }
    }
    if (first == kNoEntry) {
      return;
    }
    Frame& frame = frames_[frame_at];
    EntryId cut = first + (frame.end - first) / 2;
    if (!has_folder(first, cut) || !has_folder(cut, frame.end)) {
      bool kept_further_in = false;
      for (std::size_t i = frame_at + 1; i < frames_.size() && !kept_further_in; ++i) {
        kept_further_in = first_folder(frames_[i]) != kNoEntry;
      }
      if (!kept_further_in) {
        if (!has_folder(first + 1, frame.end)) {
          return;
        }
        cut = first + 1;
      } else if (!has_folder(cut, frame.end)) {
        cut = first;
      }
    }
    shared_.give({frame.folder, frame.ino, cut, frame.end});
    frame.end = cut;
  }

  // The first sub-folder still ahead in a frame (skipping what is not one for good), or kNoEntry.
  EntryId first_folder(Frame& frame) const {
    auto& store = shared_.store();
    while (frame.next < frame.end) {
      const IndexEntry& e = store.entries[frame.next];
      if (e.kind == IndexKind::Folder && e.mark == IndexMark::None) {
        return frame.next;
      }
      ++frame.next;
    }
    return kNoEntry;
  }

  bool has_folder(EntryId from, EntryId to) const {
    auto& store = shared_.store();
    for (EntryId id = from; id < to; ++id) {
      if (store.entries[id].kind == IndexKind::Folder &&
          store.entries[id].mark == IndexMark::None) {
        return true;
      }
    }
    return false;
  }

  void close_all() {
    for (Frame& frame : frames_) {
      if (frame.fd >= 0) {
        ::close(frame.fd);
      }
    }
    frames_.clear();
    open_ = 0;
  }

  Shared& shared_;
  std::size_t max_open_;
  std::size_t open_ = 0;
  std::vector<Frame> frames_;
  IndexListing listing_;
  std::vector<LinkedFile> links_;
  std::size_t name_next_ = 0;
  std::size_t name_end_ = 0;
};

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// Descriptors each worker may hold: the limit, less the root's and two per worker for reopening
// a folder from the root, shared out; never below one.
std::size_t share_of_limit(const IndexBuildOptions& options, unsigned threads) {
  const std::size_t spare = 1 + std::size_t{2} * threads;
  const std::size_t limit = options.max_open_folders > spare ? options.max_open_folders - spare : 0;
  return std::max<std::size_t>(1, limit / threads);
}

Result<ExploreIndex> build(const std::string& root, const IndexBuildOptions& options,
                           IndexProgress& progress) {
  const UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!root_fd.valid() || ::fstat(root_fd.get(), &st) != 0) {
    return fail(os_error_text(errno));
  }
  ExploreIndex index;
  auto& store = IndexBuilder::store(index);
  store.root_path = root;
  Shared shared(store, progress, root_fd.get(), st.st_dev);
  shared.set_root_ino(st.st_ino);

  const unsigned threads = std::max(1U, options.threads);
  std::vector<std::unique_ptr<Worker>> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.push_back(std::make_unique<Worker>(shared, share_of_limit(options, threads)));
  }
  Worker& first = *workers.front();
  const EntryId root_id = shared.take_entries(1);
  const EntryId root_folder = shared.take_folders(1);
  if (root_id == kNoEntry || root_folder == kNoEntry) {
    return fail("Out of memory");
  }
  IndexEntry* top = std::construct_at(&store.entries[root_id]);
  std::construct_at(&store.folders[root_folder]);
  Worker::fill(*top, st, "");
  top->kind = IndexKind::Folder;
  top->folder = root_folder;
  progress.entries.fetch_add(1, std::memory_order_relaxed);
  if (!first.store_name(root.c_str(), *top) || !first.read_folder(root_id, root_fd.get())) {
    return fail("Out of memory");
  }
  const IndexFolder& dir = store.folders[root_folder];
  shared.give({root_id, static_cast<std::uint64_t>(st.st_ino), dir.first_child,
               dir.first_child + dir.child_count});

  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back([&worker = *workers[i]] { worker.run(); });
    } catch (const std::system_error&) {
      break; // fewer threads than asked walk the same tree
    }
  }
  first.run();
  for (std::thread& helper : helpers) {
    helper.join();
  }
  if (shared.failed()) {
    return fail("Out of memory: the index of " + root + " does not fit");
  }
  std::vector<LinkedFile> links;
  for (auto& worker : workers) {
    links.insert(links.end(), worker->links().begin(), worker->links().end());
  }
  workers.clear(); // their buffers go before the closing passes need memory of their own
  if (!finish_index(store, links)) {
    return fail("Out of memory");
  }
  return index;
}

} // namespace

Result<ExploreIndex> build_index(const std::string& root, const IndexBuildOptions& options,
                                 IndexProgress& progress) {
  try {
    return build(root, options, progress);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
}

} // namespace cindral::core
