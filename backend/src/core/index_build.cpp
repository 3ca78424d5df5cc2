// Building the explore index: the root is read first, its sub-folders go to the shared queue,
// and the workers (this thread one of them) walk from there; the closing passes then sum what
// they found.
#include "core/index_build.hpp"

#include "core/index_edge.hpp"
#include "core/index_shared.hpp"
#include "core/index_worker.hpp"
#include "core/os_error.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace cindral::core {
namespace {

constexpr unsigned kMaxThreads = 64;
// The fewest handles a worker holds itself: the folder its task began in and the one it reads.
constexpr std::size_t kLeastEach = 2;
// Held by the build besides the workers' own: the root's, and two per worker while it opens a
// folder again from the root.
constexpr std::size_t kSpareEach = 2;

// Threads as asked, but no more than the budget feeds with the fewest handles each.
unsigned thread_count(const IndexBuildOptions& options, std::size_t budget) {
  const std::size_t fed = budget > 1 ? (budget - 1) / (kLeastEach + kSpareEach) : 1;
  return static_cast<unsigned>(
      std::clamp<std::size_t>(std::min<std::size_t>(options.threads, fed), 1, kMaxThreads));
}

// The handles each worker may hold open itself; never below the fewest it needs.
std::size_t share_of_budget(std::size_t budget, unsigned threads) {
  const std::size_t spare = 1 + kSpareEach * threads;
  return std::max<std::size_t>(kLeastEach, budget > spare ? (budget - spare) / threads : 0);
}

// The root's entry (named by the root path itself) and its listing.
bool read_root(IndexShared& shared, IndexWorker& worker, const std::string& root,
               const FolderHandle& handle, const WalkEntry& facts) {
  auto& store = shared.store();
  const EntryId id = shared.take_entries(1);
  const EntryId slot = shared.take_folders(1);
  if (id == kNoEntry || slot == kNoEntry) {
    return false;
  }
  IndexEntry& top = *std::construct_at(&store.entries[id]);
  std::construct_at(&store.folders[slot]);
  IndexWorker::fill(top, facts, "");
  top.folder = slot;
  shared.progress().entries.fetch_add(1, std::memory_order_relaxed);
  if (!worker.store_name(root.c_str(), top) || !worker.read_folder(id, handle)) {
    return false;
  }
  const IndexFolder& dir = store.folders[slot];
  shared.give({id, facts.inode, dir.first_child, dir.first_child + dir.child_count});
  return true;
}

// Runs every worker to the end, this thread being the first; a thread that cannot be started
// leaves its share to the others.
void run_workers(std::vector<std::unique_ptr<IndexWorker>>& workers) {
  std::vector<std::jthread> helpers;
  helpers.reserve(workers.size());
  for (std::size_t i = 1; i < workers.size(); ++i) {
    try {
      helpers.emplace_back([&worker = *workers[i]] {
        // A table of its own: the handles it opens stay its own (it closes them all before it
        // ends, run() returning with none open), and tasks name folders, never handles.
        own_folder_table();
        worker.run();
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  workers.front()->run();
}

Result<ExploreIndex> build_from(const std::string& root, const IndexBuildOptions& options,
                                IndexProgress& progress) {
  const FolderOpen opened = open_folder(root); // followed when it is a link, as the walk does
  WalkEntry facts;
  const int error = opened.error != 0 ? opened.error : look_at_folder(opened.folder, facts);
  if (error != 0) {
    return fail(os_error_reason(error));
  }
  const FolderHandle& handle = opened.folder;
  ExploreIndex index;
  auto& store = IndexBuilder::store(index);
  store.root_path = root;
  store.root_device = facts.device;
  IndexShared shared(store, progress, handle, facts.device, options.excluded);
  // A low limit on open handles slows the walk instead of leaving folders unread.
  const std::size_t budget = open_folder_budget(options.max_open_folders);
  const unsigned threads = thread_count(options, budget);
  std::vector<std::unique_ptr<IndexWorker>> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.push_back(std::make_unique<IndexWorker>(shared, share_of_budget(budget, threads)));
  }
  if (read_root(shared, *workers.front(), root, handle, facts)) {
    run_workers(workers);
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
    return build_from(root, options, progress);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
}

} // namespace cindral::core
