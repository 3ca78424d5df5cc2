// cindral-history-bench MODE DIR STORE: the history store's budgets on a real tree, each mode
// printing one line of figures for backend/bench/compare.py.
//   record DIR STORE          builds the index, then records it  -> build-seconds record-seconds
//   churn DIR STORE N         N snapshots, each with 1 % of the folders changed
//                             -> file-bytes snapshots-kept changes-seconds(median of 9)
//   kill DIR STORE ROUNDS     records in a child killed with SIGKILL at a random moment, ROUNDS
//                             times; then every snapshot before the killed one must still load
//                             -> rounds-killed-mid-record snapshots-readable (exit 1 if one fails)
// STORE is a file path; its folder must be writable. The tree is read once per process.
#include "core/explore_index.hpp"
#include "core/history_changes.hpp"
#include "core/history_store.hpp"
#include "core/size_tree.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace cindral;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool built_index(const std::string& dir, core::ExploreIndex& out, double& seconds) {
  core::IndexBuildOptions options;
  core::IndexProgress progress;
  const auto start = Clock::now();
  auto built = core::build_index(dir, options, progress);
  seconds = seconds_since(start);
  if (!built.ok()) {
    std::fprintf(stderr, "cindral-history-bench: %s\n", built.error().text.c_str());
    return false;
  }
  out = std::move(built).value();
  return true;
}

bool opened_store(const std::string& file, std::unique_ptr<core::HistoryStore>& out) {
  auto store = core::HistoryStore::open(file);
  if (!store.ok()) {
    std::fprintf(stderr, "cindral-history-bench: %s\n", store.error().text.c_str());
    return false;
  }
  out = std::make_unique<core::HistoryStore>(std::move(store).value());
  return true;
}

std::int64_t now_seconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// The index build, then what recording adds to it: the size tree taken and written.
int run_record(const std::string& dir, const std::string& file) {
  core::ExploreIndex index;
  double build = 0;
  std::unique_ptr<core::HistoryStore> store;
  if (!built_index(dir, index, build) || !opened_store(file, store)) {
    return 1;
  }
  const auto start = Clock::now();
  const auto tree = core::size_tree_of(index, now_seconds(), core::SizeTreeLimits{});
  const auto recorded = store->record(tree);
  const double record = seconds_since(start);
  if (!recorded.ok()) {
    std::fprintf(stderr, "cindral-history-bench: %s\n", recorded.error().text.c_str());
    return 1;
  }
  std::printf("%.6f %.6f\n", build, record);
  return 0;
}

// One percent of the folders below the root grow or shrink by up to 4 MiB; their ancestors
// follow, so the tree stays one a build could have made.
void churn(core::SizeTree& tree, std::mt19937_64& random) {
  if (tree.folders.size() < 2) {
    return;
  }
  std::uniform_int_distribution<std::size_t> pick(1, tree.folders.size() - 1);
  std::uniform_int_distribution<std::int64_t> change(-(4 << 20), 4 << 20);
  const std::size_t count = std::max<std::size_t>(1, tree.folders.size() / 100);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = pick(random);
    const std::int64_t wanted = change(random);
    // Never below zero anywhere on the way up: the folder's own size bounds a shrink.
    const std::int64_t delta =
        std::max<std::int64_t>(wanted, -static_cast<std::int64_t>(tree.folders[row].apparent));
    for (std::uint32_t at = static_cast<std::uint32_t>(row); at != core::kNoFolderRow;
         at = tree.folders[at].parent) {
      auto& folder = tree.folders[at];
      folder.apparent =
          static_cast<std::uint64_t>(static_cast<std::int64_t>(folder.apparent) + delta);
      folder.disk = static_cast<std::uint64_t>(
          std::max<std::int64_t>(0, static_cast<std::int64_t>(folder.disk) + delta));
    }
  }
  tree.apparent = tree.folders[0].apparent;
  tree.disk = tree.folders[0].disk;
}

std::uint64_t store_bytes(const std::string& file) {
  std::uint64_t bytes = 0;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file + suffix, error);
    bytes += error ? 0 : size;
  }
  return bytes;
}

// What `changes` costs between the oldest and newest snapshot kept: both read back, compared.
double changes_seconds(const core::HistoryStore& store,
                       const std::vector<core::SnapshotInfo>& kept) {
  std::vector<double> times;
  for (int i = 0; i < 9; ++i) {
    const auto start = Clock::now();
    const auto older = store.load(kept.back().id);
    const auto newer = store.load(kept.front().id);
    if (!older.ok() || !newer.ok()) {
      return -1;
    }
    const auto changes = core::compare_trees(older.value(), newer.value(), 3);
    times.push_back(seconds_since(start));
    if (changes.changes.empty()) {
      return -1; // churn always changes something within three levels
    }
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int run_churn(const std::string& dir, const std::string& file, int snapshots) {
  core::ExploreIndex index;
  double build = 0;
  std::unique_ptr<core::HistoryStore> store;
  if (!built_index(dir, index, build) || !opened_store(file, store)) {
    return 1;
  }
  std::mt19937_64 random(1);
  // Every snapshot within the last seven days, which retention keeps all of: the worst case for
  // the file's size.
  const std::int64_t now = now_seconds();
  const std::int64_t step = 6 * 24 * 3600 / std::max(snapshots, 1);
  auto tree = core::size_tree_of(index, now, core::SizeTreeLimits{});
  for (int i = 0; i < snapshots; ++i) {
    tree.time = now - static_cast<std::int64_t>(snapshots - i) * step;
    if (const auto recorded = store->record(tree); !recorded.ok()) {
      std::fprintf(stderr, "cindral-history-bench: %s\n", recorded.error().text.c_str());
      return 1;
    }
    churn(tree, random);
  }
  const auto kept = store->snapshots(tree.root);
  if (!kept.ok() || kept.value().size() < 2) {
    std::fprintf(stderr, "cindral-history-bench: fewer than two snapshots kept\n");
    return 1;
  }
  const double changes = changes_seconds(*store, kept.value());
  if (changes < 0) {
    std::fprintf(stderr, "cindral-history-bench: the snapshots did not read back as changed\n");
    return 1;
  }
  std::printf("%llu %zu %.6f\n", static_cast<unsigned long long>(store_bytes(file)),
              kept.value().size(), changes);
  return 0;
}

// A child that records the tree over and over until it is killed.
pid_t start_recorder(const core::SizeTree& tree, const std::string& file) {
  const pid_t child = fork();
  if (child != 0) {
    return child;
  }
  auto store = core::HistoryStore::open(file);
  if (!store.ok()) {
    _exit(2);
  }
  for (;;) {
    if (!store.value().record(tree).ok()) {
      _exit(3);
    }
  }
}

int run_kill(const std::string& dir, const std::string& file, int rounds) {
  core::ExploreIndex index;
  double build = 0;
  if (!built_index(dir, index, build)) {
    return 1;
  }
  const auto tree = core::size_tree_of(index, now_seconds(), core::SizeTreeLimits{});
  std::mt19937_64 random(2);
  std::uniform_int_distribution<int> delay_ms(50, 1500);
  int killed = 0;
  std::size_t readable = 0;
  for (int round = 0; round < rounds; ++round) {
    const pid_t child = start_recorder(tree, file);
    if (child < 0) {
      return 1;
    }
    usleep(static_cast<useconds_t>(delay_ms(random)) * 1000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    killed += WIFSIGNALED(status) ? 1 : 0;
    std::unique_ptr<core::HistoryStore> store;
    if (!opened_store(file, store) || !store->notice().empty()) {
      std::fprintf(stderr, "cindral-history-bench: the store did not open cleanly after a kill\n");
      return 1;
    }
    const auto kept = store->snapshots(std::nullopt);
    if (!kept.ok()) {
      return 1;
    }
    for (const auto& snapshot : kept.value()) {
      if (!store->load(snapshot.id).ok()) {
        std::fprintf(stderr, "cindral-history-bench: snapshot %lld does not load\n",
                     static_cast<long long>(snapshot.id));
        return 1;
      }
    }
    readable = kept.value().size();
  }
  std::printf("%d %zu\n", killed, readable);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 4) {
    std::fprintf(stderr, "usage: cindral-history-bench record|churn|kill DIR STORE [N]\n");
    return 2;
  }
  const int count = argc > 4 ? std::atoi(argv[4]) : 400;
  if (mode == "record") {
    return run_record(argv[2], argv[3]);
  }
  if (mode == "churn") {
    return run_churn(argv[2], argv[3], count);
  }
  if (mode == "kill") {
    return run_kill(argv[2], argv[3], count);
  }
  std::fprintf(stderr, "cindral-history-bench: unknown mode %s\n", mode.c_str());
  return 2;
}
