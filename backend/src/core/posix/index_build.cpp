// Building the explore index on Linux: the root is read first, its sub-folders go to the
// shared queue, and the workers (this thread one of them) walk from there; the closing passes
// then sum what they found.
#include "core/index_build.hpp"

#include "core/os_error.hpp"
#include "core/posix/index_shared.hpp"
#include "core/posix/index_worker.hpp"
#include "core/posix/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <new>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <system_error>
#include <thread>

namespace cindral::core {
namespace {

constexpr unsigned kMaxThreads = 64;
// Held by the build besides the workers' own: the root's, and two per worker while it opens a
// folder again from the root.
constexpr std::size_t kSpareEach = 2;

// The descriptors the build may hold: as asked, but never past half the process's limit, so a
// low limit slows the walk instead of leaving folders unread.
std::size_t descriptor_budget(const IndexBuildOptions& options) {
  rlimit limit{};
  std::size_t budget = options.max_open_folders;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    budget = std::min<std::size_t>(budget, limit.rlim_cur / 2);
  }
  return budget;
}

// Threads as asked, but no more than the budget feeds with one descriptor each.
unsigned thread_count(const IndexBuildOptions& options, std::size_t budget) {
  const std::size_t fed = budget > 1 ? (budget - 1) / (1 + kSpareEach) : 1;
  return static_cast<unsigned>(
      std::clamp<std::size_t>(std::min<std::size_t>(options.threads, fed), 1, kMaxThreads));
}

// The descriptors each worker may hold open itself; never below one.
std::size_t share_of_budget(std::size_t budget, unsigned threads) {
  const std::size_t spare = 1 + kSpareEach * threads;
  return std::max<std::size_t>(1, budget > spare ? (budget - spare) / threads : 0);
}

// The root's entry (named by the root path itself) and its listing.
bool read_root(IndexShared& shared, IndexWorker& worker, const std::string& root, int fd,
               const struct stat& st) {
  auto& store = shared.store();
  const EntryId id = shared.take_entries(1);
  const EntryId slot = shared.take_folders(1);
  if (id == kNoEntry || slot == kNoEntry) {
    return false;
  }
  IndexEntry& top = *std::construct_at(&store.entries[id]);
  std::construct_at(&store.folders[slot]);
  IndexWorker::fill(top, st, "");
  top.folder = slot;
  shared.progress().entries.fetch_add(1, std::memory_order_relaxed);
  if (!worker.store_name(root.c_str(), top) || !worker.read_folder(id, fd)) {
    return false;
  }
  const IndexFolder& dir = store.folders[slot];
  shared.give({id, static_cast<std::uint64_t>(st.st_ino), dir.first_child,
               dir.first_child + dir.child_count});
  return true;
}

// Whether a listing read of this file system that leaves room in the buffer is its last. ext4
// and tmpfs fill a read until the next entry does not fit or the folder has no more; others
// (network and FUSE file systems among them) may stop short, and are read until a read is empty.
bool short_read_is_end(int fd) {
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && (fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC);
}

// Gives a helper thread a descriptor table of its own. While threads share one, the kernel takes
// and drops a reference on the file behind every descriptor each system call names; with one
// table per thread it need not, which on a walk of stat calls is a few percent of its time.
// The descriptors a helper opens stay its own: it closes them all before it ends (run() returns
// with none open), and tasks name folders, never descriptors. Where this is refused the walk
// works as before.
void own_descriptor_table() {
  (void)::unshare(CLONE_FILES);
}

// Runs every worker to the end, this thread being the first; a thread that cannot be started
// leaves its share to the others.
void walk(std::vector<std::unique_ptr<IndexWorker>>& workers) {
  std::vector<std::jthread> helpers;
  helpers.reserve(workers.size());
  for (std::size_t i = 1; i < workers.size(); ++i) {
    try {
      helpers.emplace_back([&worker = *workers[i]] {
        own_descriptor_table();
        worker.run();
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  workers.front()->run();
}

Result<ExploreIndex> build(const std::string& root, const IndexBuildOptions& options,
                           IndexProgress& progress) {
  const UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!root_fd.valid() || ::fstat(root_fd.get(), &st) != 0) {
    return fail(os_error_reason(errno));
  }
  ExploreIndex index;
  auto& store = IndexBuilder::store(index);
  store.root_path = root;
  store.root_device = st.st_dev;
  IndexShared shared(store, progress, root_fd.get(), st.st_dev, options.excluded);
  shared.set_short_read_is_end(short_read_is_end(root_fd.get()));
  const std::size_t budget = descriptor_budget(options);
  const unsigned threads = thread_count(options, budget);
  std::vector<std::unique_ptr<IndexWorker>> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.push_back(std::make_unique<IndexWorker>(shared, share_of_budget(budget, threads)));
  }
  if (read_root(shared, *workers.front(), root, root_fd.get(), st)) {
    walk(workers);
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
