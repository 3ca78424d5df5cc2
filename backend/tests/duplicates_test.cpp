// find_duplicates: the size floor, depth five, groups and their cuts, hard links and symbolic
// links, the FileInfo fields, and paths rebuilt from the held folder table.
#include "commands/commands.hpp"
#include "support/temp_tree.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <vector>

namespace cindral {
namespace {

namespace fs = std::filesystem;

// Runs find_duplicates on one folder with an environment whose home is that same folder; a failed
// result is recorded as a test failure and replaced by an empty list, so the size checks that
// follow fail plainly instead of reading a value that is not there.
std::vector<core::DuplicateGroup> dups(const std::string& dir) {
  auto result = cmd::find_duplicates({dir}, test::env_for_home(dir));
  EXPECT_TRUE(result.ok());
  return result.ok() ? result.value() : std::vector<core::DuplicateGroup>{};
}

// Keeps the order in which the group lists its files; tests that care only about membership sort
// the result, while the fifteen-file test compares it unsorted.
std::vector<std::string> group_paths_of(const core::DuplicateGroup& group) {
  std::vector<std::string> out;
  for (const auto& f : group.files) {
    out.push_back(f.path);
  }
  return out;
}

// Grouping goes by size alone: two 10241-byte files of different bytes form the one group, two
// 10240-byte files form none, so the floor lies between those sizes, and the lone 50000-byte file
// has no partner. Waste is size times count minus one: 10241 × (2 − 1) = 10241.
TEST(FindDuplicates, same_size_from_10241_bytes_whatever_the_content) {
  test::TempTree tree;
  tree.text_file("a/one.txt", std::string(10241, 'x'));
  tree.text_file("b/c/two.TXT", std::string(10241, 'y'));
  tree.file("small1", 10240);
  tree.file("small2", 10240);
  tree.file("single", 50000);
  const auto groups = dups(tree.root());
  ASSERT_EQ(groups.size(), 1U);
  EXPECT_EQ(groups[0].size, 10241U);
  EXPECT_EQ(groups[0].count, 2U);
  EXPECT_EQ(groups[0].wasted_space, 10241U);
  std::vector<std::string> paths = group_paths_of(groups[0]);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{tree.path("a/one.txt"), tree.path("b/c/two.TXT")}));
  for (const auto& f : groups[0].files) {
    EXPECT_EQ(f.size, 10241U);
    EXPECT_EQ(f.accessed, "");
    EXPECT_FALSE(f.is_dir);
    EXPECT_FALSE(f.modified.empty());
    // The extension comes back lower-cased, "txt" even for two.TXT, and the access time is left
    // empty while the modified time is filled.
    EXPECT_EQ(f.ext, "txt");
    EXPECT_EQ(f.name, fs::path(f.path).filename().string());
  }
}

// All fifteen copies are counted and their waste is 14 × 20000 = 280000, but the group's files
// hold only ten of them.
TEST(FindDuplicates, fifteen_of_one_size_list_the_first_ten_met) {
  test::TempTree tree;
  for (int i = 0; i < 15; ++i) {
    tree.file("d/f" + std::to_string(i), 20000);
  }
  // The expected ten follow the file system's own listing order of d, not name order, which is why
  // they are read from a directory_iterator before the scan.
  std::vector<std::string> first_ten;
  for (const auto& entry : fs::directory_iterator(tree.path("d"))) {
    if (first_ten.size() < 10) {
      first_ten.push_back(tree.path("d/" + entry.path().filename().string()));
    }
  }
  const auto groups = dups(tree.root());
  ASSERT_EQ(groups.size(), 1U);
  EXPECT_EQ(groups[0].count, 15U);
  EXPECT_EQ(groups[0].wasted_space, 14U * 20000U);
  EXPECT_EQ(group_paths_of(groups[0]), first_ten);
}

// Sixty pairs sized 20000 to 79000 in steps of 1000; each pair wastes its size once, so waste
// order matches size order, and the fifty kept run from 79000 down to 30000, entry i holding 20000
// + (59 − i) × 1000.
TEST(FindDuplicates, keeps_the_fifty_groups_that_waste_most) {
  test::TempTree tree;
  for (std::uint64_t g = 0; g < 60; ++g) {
    const std::uint64_t size = 20000 + g * 1000;
    tree.file("g" + std::to_string(g) + "/a", size);
    tree.file("g" + std::to_string(g) + "/b/c", size);
  }
  const auto groups = dups(tree.root());
  ASSERT_EQ(groups.size(), 50U);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i].size, 20000U + (59U - i) * 1000U);
  }
}

// Equal waste from different sizes: three copies of 30 000 bytes and two of 60 000 waste
// 60 000 each; the larger size comes first, so the answer is the same on every run.
TEST(FindDuplicates, equal_waste_puts_the_larger_size_first) {
  test::TempTree tree;
  for (int i = 0; i < 3; ++i) {
    tree.file("a/s" + std::to_string(i), 30000);
  }
  tree.file("b/l0", 60000);
  tree.file("b/l1", 60000);
  const auto groups = dups(tree.root());
  ASSERT_EQ(groups.size(), 2U);
  EXPECT_EQ(groups[0].wasted_space, groups[1].wasted_space);
  EXPECT_EQ(groups[0].size, 60000U);
  EXPECT_EQ(groups[1].size, 30000U);
}

// Counting the file itself, at_five sits five levels below the root and is found, while at_six,
// six levels down, is not. A group holding exactly at_five and near shows that neither the link
// into the other tree nor the link back to near adds a member.
TEST(FindDuplicates, depth_five_counts_and_links_are_not_walked_through) {
  test::TempTree tree, other;
  tree.file("1/2/3/4/at_five", 30000);
  tree.file("1/2/3/4/5/at_six", 30000);
  tree.file("x/near", 30000);
  other.file("far/linked", 30000);
  tree.symlink(other.path("far"), "x/link_dir");
  tree.symlink(tree.path("x/near"), "x/link_file");
  const auto groups = dups(tree.root());
  ASSERT_EQ(groups.size(), 1U);
  std::vector<std::string> paths = group_paths_of(groups[0]);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{tree.path("1/2/3/4/at_five"), tree.path("x/near")}));
}

// Two names for one file still count as two copies of 40000 bytes; they are not merged into one.
TEST(FindDuplicates, hard_links_are_duplicates_of_each_other) {
  test::TempTree tree;
  const std::string original = tree.file("one", 40000);
  std::error_code error;
  fs::create_hard_link(original, tree.path("two"), error);
  ASSERT_FALSE(error) << error.message();
  const auto groups = dups(tree.root());
  ASSERT_EQ(groups.size(), 1U);
  EXPECT_EQ(groups[0].count, 2U);
}

// Sizes one byte apart make no group, and a start folder that does not exist gives an empty list
// rather than an error, since dups also expects ok().
TEST(FindDuplicates, nothing_alike_or_nothing_there_gives_an_empty_answer) {
  test::TempTree tree;
  tree.file("a", 20000);
  tree.file("b", 20001);
  EXPECT_TRUE(dups(tree.root()).empty());
  EXPECT_TRUE(dups(tree.path("missing")).empty());
}

// The names hold 0xFF and 0xFE bytes, which are not UTF-8; the paths must come back byte for byte,
// and the trailing separator on the start must not show up doubled in them.
TEST(FindDuplicates, paths_rebuilt_for_names_that_are_not_utf8_and_a_trailing_separator) {
#ifdef _WIN32
  GTEST_SKIP() << "names are UTF-16 on Windows: no name holds bytes that are not UTF-8";
#endif
  test::TempTree tree;
  tree.file("dir\xFF/x\xFE.bin", 15000);
  tree.file("ok/y.bin", 15000);
  const auto groups = dups(tree.root() + "/");
  ASSERT_EQ(groups.size(), 1U);
  std::vector<std::string> paths = group_paths_of(groups[0]);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths,
            (std::vector<std::string>{tree.path("dir\xFF/x\xFE.bin"), tree.path("ok/y.bin")}));
}

} // namespace
} // namespace cindral
