// What a snapshot keeps of a real index: the folders over the size or depth thresholds (each
// after its parent), the large files wherever they lie, and nothing of excluded or removed
// folders; and the sizes that agree with the index and with du.
#include "core/excluded_folders.hpp"
#include "core/size_tree.hpp"
#include "support/temp_tree.hpp"

#ifndef _WIN32
#include "support/disk_usage.hpp"
#endif

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace cindral {
namespace {

using core::SizeTree;
using core::SizeTreeLimits;

// Set as both times of big/deep/huge.bin, then expected back as the modified time on that file's
// SizeFile.
constexpr std::int64_t kSizeTreeHugeTime = 1'700'000'000;

// A real tree and its index. File bytes under each top folder: big 60010, mid 36000, tiny 10,
// excluded 80000, removed 55000. excluded/ is passed as an excluded identity, so the index never
// holds it; removed/ is indexed, and each test decides whether to remove it.
struct SizeTreeFixture {
  test::TempTree tree;
  core::ExploreIndex index;

  SizeTreeFixture() {
    tree.file("big/deep/huge.bin", 60000);
    tree.set_times("big/deep/huge.bin", kSizeTreeHugeTime, kSizeTreeHugeTime);
    tree.file("big/deep/small/s.txt", 10);
    tree.file("tiny/t.txt", 5);
    tree.file("tiny/under/u.txt", 5);
    tree.file("mid/m.bin", 25000);
    tree.file("mid/sub/n.bin", 11000);
    tree.file("excluded/e.bin", 80000);
    tree.file("removed/also.bin", 55000);
    core::IndexBuildOptions options;
    options.excluded = core::ExcludedFolders({tree.path("excluded")}).identities();
    core::IndexProgress progress;
    auto built = core::build_index(tree.root(), options, progress);
    // On failure the index stays as the member was default-built, and the tests' own checks fail
    // after.
    EXPECT_TRUE(built.ok());
    if (built.ok()) {
      index = std::move(built).value();
    }
  }

  // The index's id for a path under the tree, or 0 when the index has no such path; the removal
  // test asserts against that 0.
  core::EntryId id(const std::string& relative) const {
    return index.find(tree.path(relative)).value_or(0);
  }
};

// Keys each snapshot folder by its path, with the root as "", so two snapshots whose rows differ
// can be compared folder by folder.
std::map<std::string, const core::SizeFolder*> size_tree_folders_by_path(const SizeTree& tree) {
  std::map<std::string, const core::SizeFolder*> out;
  for (std::uint32_t row = 0; row < tree.folders.size(); ++row) {
    out[core::folder_path(tree, row)] = &tree.folders[row];
  }
  return out;
}

TEST(SizeTree, keeps_the_folders_and_files_its_limits_name_and_nothing_excluded_or_removed) {
  SizeTreeFixture f;
  ASSERT_TRUE(f.index.complete());
  // Removed after the build: removed/also.bin's 55000 bytes clear every case's file limit, so its
  // absence shows that removed entries are dropped.
  f.index.remove(f.id("removed"));
  struct Case {
    const char* what;
    // Read from the cases as {folder bytes, depth, file bytes}: a folder is kept within the depth
    // or over the folder size, with depth 0 meaning size alone; a file is kept over the file size.
    SizeTreeLimits limits;
    // false keeps every folder, while files still go by the file limit.
    bool thresholded;
    std::set<std::string> folders;
    std::set<std::string> files;
  };
  // First case: big and big/deep hold 60010 bytes and mid holds 36000, all over 30000; tiny is at
  // depth 1; mid/sub (11000, depth 2) and tiny/under fall out; of the files, only huge.bin's 60000
  // reaches 50000.
  const std::vector<Case> cases = {
      {"depth 1 or 30000 bytes",
       {30000, 1, 50000},
       true,
       {"", "big", "big/deep", "mid", "tiny"},
       {"big/deep/huge.bin"}},
      {"depth 2 or 30000 bytes",
       {30000, 2, 50000},
       true,
       {"", "big", "big/deep", "mid", "mid/sub", "tiny", "tiny/under"},
       {"big/deep/huge.bin"}},
      {"by size alone",
       {30000, 0, 50000},
       true,
       {"", "big", "big/deep", "mid"},
       {"big/deep/huge.bin"}},
      {"files kept from a smaller size than folders",
       {1'000'000, 0, 20000},
       true,
       {""},
       {"big/deep/huge.bin", "mid/m.bin"}},
      {"every folder",
       {30000, 0, 50000},
       false,
       {"", "big", "big/deep", "big/deep/small", "mid", "mid/sub", "tiny", "tiny/under"},
       {"big/deep/huge.bin"}},
  };
  for (const Case& c : cases) {
    // 42 is the snapshot time, echoed back as tree.time.
    const SizeTree tree = core::size_tree_of(f.index, 42, c.limits, c.thresholded);
    EXPECT_EQ(tree.root, f.tree.root());
    EXPECT_EQ(tree.time, 42);
    EXPECT_EQ(tree.thresholded, c.thresholded);
    std::set<std::string> folders;
    for (std::uint32_t row = 0; row < tree.folders.size(); ++row) {
      const core::SizeFolder& folder = tree.folders[row];
      folders.insert(core::folder_path(tree, row));
      if (row == 0) {
        EXPECT_EQ(folder.parent, core::kNoFolderRow);
        continue;
      }
      // Parents come before their children, so a folder's depth can be checked against a parent
      // row already seen.
      ASSERT_LT(folder.parent, row) << c.what << ": a parent's row comes first";
      EXPECT_EQ(folder.depth, tree.folders[folder.parent].depth + 1) << c.what;
      // Each figure is the index's own for that folder.
      const core::IndexEntry& entry = f.index.entry(f.id(core::folder_path(tree, row)));
      EXPECT_EQ(folder.apparent, std::uint64_t{entry.size}) << c.what;
      EXPECT_EQ(folder.disk, std::uint64_t{entry.disk}) << c.what;
      EXPECT_EQ(folder.items, f.index.folder(f.id(core::folder_path(tree, row))).items);
    }
    EXPECT_EQ(folders, c.folders) << c.what;
    std::set<std::string> files;
    for (const core::SizeFile& file : tree.large_files) {
      files.insert(file.path);
    }
    EXPECT_EQ(files, c.files) << c.what;
  }
}

// Without the removal, removed/also.bin's 55000 bytes clear the 50000 file limit. huge.bin comes
// first in both path order and size order.
TEST(SizeTree, large_files_carry_their_sizes_and_time) {
  SizeTreeFixture f;
  const SizeTree tree = core::size_tree_of(f.index, 0, {30000, 1, 50000});
  ASSERT_EQ(tree.large_files.size(), 2U); // removed/also.bin is still there
  const core::SizeFile& huge = tree.large_files[0];
  EXPECT_EQ(huge.path, "big/deep/huge.bin");
  EXPECT_EQ(huge.apparent, 60000U);
  EXPECT_EQ(huge.disk, std::uint64_t{f.index.entry(f.id("big/deep/huge.bin")).disk});
  EXPECT_EQ(huge.modified, kSizeTreeHugeTime);
  EXPECT_EQ(tree.large_files[1].path, "removed/also.bin");
}

TEST(SizeTree, a_removal_takes_its_bytes_off_every_kept_ancestor) {
  SizeTreeFixture f;
  f.tree.file("mid/sub/gone/g.bin", 40000);
  core::IndexProgress progress;
  // A fresh index, because the fixture's index was built before mid/sub/gone existed.
  auto built = core::build_index(f.tree.root(), {}, progress);
  ASSERT_TRUE(built.ok());
  core::ExploreIndex& index = built.value();
  // mid/sub is kept by its depth, mid/sub/gone by its size.
  const SizeTreeLimits limits{30000, 2, 50000};
  const SizeTree before = core::size_tree_of(index, 0, limits);
  const core::EntryId gone = index.find(f.tree.path("mid/sub/gone")).value_or(0);
  ASSERT_NE(gone, 0U);
  const std::uint64_t gone_apparent = index.entry(gone).size;
  const std::uint64_t gone_disk = index.entry(gone).disk;
  index.remove(gone);
  const SizeTree after = core::size_tree_of(index, 0, limits);
  const auto was = size_tree_folders_by_path(before);
  const auto now = size_tree_folders_by_path(after);
  EXPECT_EQ(was.count("mid/sub/gone"), 1U);
  EXPECT_EQ(now.count("mid/sub/gone"), 0U);
  for (const char* path : {"", "mid", "mid/sub"}) {
    ASSERT_EQ(now.count(path), 1U) << path;
    // Each kept ancestor drops by exactly gone's own index figures, apparent and disk alike.
    EXPECT_EQ(was.at(path)->apparent - now.at(path)->apparent, gone_apparent) << path;
    EXPECT_EQ(was.at(path)->disk - now.at(path)->disk, gone_disk) << path;
  }
  EXPECT_EQ(before.apparent - after.apparent, gone_apparent);
  // A branch the removal does not touch keeps its bytes.
  EXPECT_EQ(now.at("big")->apparent, was.at("big")->apparent);
  EXPECT_EQ(before.entries - after.entries, 2U); // the folder and its file
}

TEST(SizeTree, folders_agree_with_du) {
#ifdef _WIN32
  GTEST_SKIP() << "du is the Linux reference";
#else
  SizeTreeFixture f;
  const SizeTree tree = core::size_tree_of(f.index, 0, {30000, 2, 50000});
  const auto folders = size_tree_folders_by_path(tree);
  // du -b gives apparent bytes and du -B1 gives allocated ones. The root is not checked, because
  // du would also count excluded/e.bin, which the index leaves out.
  for (const char* path : {"big", "big/deep", "mid", "mid/sub", "tiny"}) {
    ASSERT_EQ(folders.count(path), 1U) << path;
    EXPECT_EQ(folders.at(path)->apparent, test::du_bytes(f.tree.path(path), true)) << path;
    EXPECT_EQ(folders.at(path)->disk, test::du_bytes(f.tree.path(path))) << path;
  }
#endif
}

} // namespace
} // namespace cindral
