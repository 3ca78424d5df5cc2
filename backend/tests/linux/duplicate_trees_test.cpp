// The duplicate verification on larger generated trees and across a mounted volume: the groups it
// verifies must be the sets jdupes finds, and a volume mounted inside the root is never entered.
#include "core/duplicate_scan.hpp"
#include "support/loop_volume.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using cindral::core::DuplicateScanOptions;
using cindral::core::DuplicateScanProgress;
using cindral::core::find_verified_duplicates;
using cindral::test::LoopVolume;
using cindral::test::run_process;
using cindral::test::TempTree;

using FileId = std::pair<std::uint64_t, std::uint64_t>; // device, inode
using FileSets = std::set<std::set<FileId>>;

std::string random_bytes(std::uint64_t size, std::mt19937_64& random) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random());
  }
  return bytes;
}

FileId id_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

// Sets of paths as sets of files: names of one file collapse into one, and a set left with a
// single file (only hard links of it) is no set of duplicates.
void add_as_files(FileSets& sets, const std::vector<std::string>& paths) {
  std::set<FileId> files;
  for (const auto& path : paths) {
    files.insert(id_of(path));
  }
  if (files.size() > 1) {
    sets.insert(files);
  }
}

// jdupes prints each set as one path a line, sets separated by a blank line.
FileSets jdupes_sets(const std::string& root) {
  const auto run = run_process({"/usr/bin/jdupes", "-r", "-q", root});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  FileSets sets;
  std::vector<std::string> paths;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      add_as_files(sets, paths);
      paths.clear();
    } else {
      paths.push_back(line);
    }
  }
  add_as_files(sets, paths);
  return sets;
}

// Planted duplicates of many sizes, near-duplicates that differ in one byte at the start, the
// middle or the end, hard links, empty files and links, spread over nested folders.
void plant_trees(TempTree& t) {
  std::mt19937_64 random(20261216);
  const std::uint64_t sizes[] = {1,    2,     100,   4095,   4096,    4097,    8191,    8192,
                                 8193, 12288, 65536, 100001, 1048575, 1048576, 1048577, 2500000};
  int n = 0;
  for (const std::uint64_t size : sizes) {
    for (int variant = 0; variant < 3; ++variant) {
      const std::string bytes = random_bytes(size, random);
      const int copies = static_cast<int>(random() % 4) + 1;
      for (int c = 0; c < copies; ++c) {
        t.text_file("d" + std::to_string(random() % 5) + "/e" + std::to_string(c) + "/f" +
                        std::to_string(n++),
                    bytes);
      }
      for (const std::uint64_t at : {std::uint64_t{0}, size / 2, size - 1}) {
        if (random() % 2 == 0) {
          std::string near = bytes;
          near[at] = static_cast<char>(near[at] ^ 0x40);
          t.text_file("near/n" + std::to_string(n++), near);
        }
      }
    }
  }
  // A file with a second name alone, and one with a second name and a real copy.
  const std::string alone = t.text_file("links/alone", random_bytes(5000, random));
  ASSERT_EQ(::link(alone.c_str(), t.path("links/alone2").c_str()), 0);
  const std::string bytes = random_bytes(7000, random);
  const std::string linked = t.text_file("links/linked", bytes);
  ASSERT_EQ(::link(linked.c_str(), t.path("d1/linked2").c_str()), 0);
  t.text_file("d2/copy_of_linked", bytes);
  t.file("empty/a");
  t.file("empty/b");
  t.symlink(linked, "links/symlink");
}

TEST(DuplicateTrees, VerifiedGroupsAreTheSetsJdupesFinds) {
  if (::access("/usr/bin/jdupes", X_OK) != 0) {
    GTEST_SKIP() << "jdupes is not installed (scripts/install-deps installs it)";
  }
  TempTree t;
  plant_trees(t);
  DuplicateScanOptions options;
  options.min_size = 1;
  DuplicateScanProgress progress;
  const auto result = find_verified_duplicates(t.root(), options, progress);
  ASSERT_TRUE(result.ok()) << result.error().text;
  ASSERT_TRUE(result.value().complete);
  FileSets ours;
  for (const auto& group : result.value().groups) {
    std::vector<std::string> paths;
    for (const auto& copy : group.copies) {
      paths.push_back(copy.path);
    }
    EXPECT_EQ(paths.size(), std::set<std::string>(paths.begin(), paths.end()).size());
    const auto before = ours.size();
    add_as_files(ours, paths);
    EXPECT_EQ(ours.size(), before + 1) << "a group of names of one file: " << paths.front();
  }
  const FileSets theirs = jdupes_sets(t.root());
  EXPECT_GT(theirs.size(), 20U);
  EXPECT_EQ(ours, theirs);
}

TEST(DuplicateTrees, AVolumeMountedInsideTheRootIsNotEntered) {
  TempTree t;
  LoopVolume volume(t, "root/vol");
  REQUIRE_MOUNTED(volume);
  const std::string bytes(30000, 'v');
  t.text_file("root/outside", bytes);
  t.text_file("root/vol/inside", bytes);
  t.text_file("root/vol/inside2", bytes);
  DuplicateScanOptions options;
  options.min_size = 1;
  DuplicateScanProgress progress;
  const auto result = find_verified_duplicates(t.path("root"), options, progress);
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_TRUE(result.value().groups.empty());
  EXPECT_EQ(result.value().candidates, 2U); // "outside" and the volume's image, root/vol.img
  // The volume itself as the root is read like any folder.
  const auto inside = find_verified_duplicates(volume.mount_point(), options, progress);
  ASSERT_TRUE(inside.ok());
  ASSERT_EQ(inside.value().groups.size(), 1U);
  EXPECT_EQ(inside.value().groups[0].copies.size(), 2U);
}

} // namespace
