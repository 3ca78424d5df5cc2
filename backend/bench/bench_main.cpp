// cindral-bench MODE DIR [ARG]: runs one storage walk in-process and prints one summary line.
//   size DIR [DEPTH]   folder-size walk            -> bytes files
//   large DIR [MB]     find_large_files (50 MB)    -> returned
//   dups DIR           find_duplicates             -> groups held-files
//   idle               nothing (the process baseline for memory figures)
#include "commands/commands.hpp"
#include "core/folder_size.hpp"
#include "core/walk.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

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

} // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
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
  } else if (mode != "idle") {
    std::fprintf(stderr, "usage: cindral-bench size|large|dups|held|idle DIR [ARG]\n");
    return 2;
  }
  return 0;
}
