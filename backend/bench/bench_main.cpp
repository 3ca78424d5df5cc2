// cindral-bench MODE DIR [ARG]: runs one storage walk in-process and prints one summary line.
//   size DIR [DEPTH]     folder-size walk            -> bytes files
//   large DIR [MB]       find_large_files (50 MB)    -> returned
//   dups DIR             find_duplicates             -> groups
//   held DIR             files the duplicate finder holds
//   verify DIR [MIN]     find_verified_duplicates (1 byte) -> groups copies candidates skipped
//   index DIR [THREADS]  the explore index (2 threads) -> see print_index
//   idle                 nothing (the process baseline for memory figures)
// and, on stderr, "elapsed SECONDS" of the work alone (for index, of the build), so the bench can
// tell the walk from loading the process.
#include "commands/commands.hpp"
#include "core/duplicate_scan.hpp"
#include "core/explore_index.hpp"
#include "core/folder_size.hpp"
#include "core/walk.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

using namespace cindral;

std::uint64_t arg_or(int argc, char** argv, int index, std::uint64_t fallback) {
  return argc > index ? std::strtoull(argv[index], nullptr, 10) : fallback;
}

// Files the duplicate finder holds: regular files of at least 10241 bytes within five levels.
std::uint64_t held_files(const std::string& dir) {
  std::uint64_t held = 0;
  core::WalkOptions options;
  options.max_depth = 5;
  options.include_start = true;
  options.metadata_for_all = false;
  core::walk(dir, options, [&held](const core::WalkEntry& e) {
    held +=
        (e.kind == core::EntryKind::File || e.kind == core::EntryKind::Other) && e.size >= 10241;
    return core::WalkControl::Continue;
  });
  return held;
}

// A "Vm...:   N kB" line of /proc/self/status, in bytes; 0 when it cannot be read.
std::uint64_t status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key + ":")) {
      return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10) * 1024;
    }
  }
  return 0;
}

// Starts the peak-RSS figure afresh from the current RSS, so start-up transients stay out of it.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void print_elapsed(double seconds) {
  std::fprintf(stderr, "elapsed %.6f\n", seconds);
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage); // every thread of the process, finished ones included
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The name bytes the arena must hold, each name with its terminator. Subtracted from the peak,
// so that what is left is the cost of the index's own structure; arena slack is not subtracted.
std::uint64_t name_bytes(const core::ExploreIndex& index) {
  std::uint64_t bytes = 0;
  for (std::size_t id = 0; id < index.size(); ++id) {
    bytes += index.name(static_cast<core::EntryId>(id)).size() + 1;
  }
  return bytes;
}

// One line: entries folders name-bytes baseline-bytes peak-above-baseline-bytes build-seconds
// build-cpu-seconds root-size root-disk complete.
int print_index(const std::string& dir, unsigned threads) {
  core::IndexBuildOptions options;
  options.threads = threads;
  core::IndexProgress progress;
  reset_peak();
  const std::uint64_t baseline = status_bytes("VmRSS");
  const double cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  auto built = core::build_index(dir, options, progress);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double cpu = cpu_seconds() - cpu_before;
  const std::uint64_t peak = status_bytes("VmHWM");
  if (!built.ok()) {
    std::fprintf(stderr, "cindral-bench: %s\n", built.error().text.c_str());
    return 1;
  }
  const core::ExploreIndex& index = built.value();
  std::size_t folders = 0;
  for (std::size_t id = 0; id < index.size(); ++id) {
    folders += index.entry(static_cast<core::EntryId>(id)).kind == core::IndexKind::Folder;
  }
  print_elapsed(wall.count());
  const core::IndexEntry& root = index.entry(index.root());
  std::printf("%zu %zu %llu %llu %llu %.6f %.6f %llu %llu %d\n", index.size(), folders,
              static_cast<unsigned long long>(name_bytes(index)),
              static_cast<unsigned long long>(baseline),
              static_cast<unsigned long long>(peak > baseline ? peak - baseline : 0), wall.count(),
              cpu, static_cast<unsigned long long>(root.size),
              static_cast<unsigned long long>(root.disk), index.complete() ? 1 : 0);
  return 0;
}

// The verification the duplicates screen runs, every file of at least `min_size` bytes.
int print_verified(const std::string& dir, std::uint64_t min_size) {
  core::DuplicateScanOptions options;
  options.min_size = min_size;
  core::DuplicateScanProgress progress;
  const auto found = core::find_verified_duplicates(dir, options, progress);
  if (!found.ok()) {
    std::fprintf(stderr, "cindral-bench: %s\n", found.error().text.c_str());
    return 1;
  }
  std::size_t copies = 0;
  for (const core::VerifiedGroup& group : found.value().groups) {
    copies += group.copies.size();
  }
  std::printf("%zu %zu %llu %llu\n", found.value().groups.size(), copies,
              static_cast<unsigned long long>(found.value().candidates),
              static_cast<unsigned long long>(found.value().skipped));
  return 0;
}

int run(const std::string& mode, int argc, char** argv) {
  const std::string dir = argc > 2 ? argv[2] : "";
  const core::Env env;
  if (mode == "size") {
    const auto size = core::folder_size(dir, arg_or(argc, argv, 3, UINT64_MAX));
    std::printf("%llu %llu\n", static_cast<unsigned long long>(size.bytes),
                static_cast<unsigned long long>(size.files));
  } else if (mode == "large") {
    const auto found = cmd::find_large_files({dir, arg_or(argc, argv, 3, 50)}, env);
    std::printf("%zu\n", found.ok() ? found.value().size() : 0);
  } else if (mode == "dups") {
    const auto groups = cmd::find_duplicates({dir}, env);
    std::printf("%zu\n", groups.ok() ? groups.value().size() : 0);
  } else if (mode == "held") {
    std::printf("%llu\n", static_cast<unsigned long long>(held_files(dir)));
  } else if (mode == "verify") {
    return print_verified(dir, arg_or(argc, argv, 3, 1));
  } else if (mode == "index") {
    return print_index(dir, static_cast<unsigned>(arg_or(argc, argv, 3, 2)));
  } else if (mode != "idle") {
    std::fprintf(stderr, "usage: cindral-bench size|large|dups|held|verify|index|idle DIR [ARG]\n");
    return 2;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const auto start = std::chrono::steady_clock::now();
  const int status = run(mode, argc, argv);
  if (status == 0 && mode != "index") {
    print_elapsed(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return status;
}
