// Two size trees compared: which folders grew, shrank, came or went, by how much in both
// measures, in which order, and which large files are new. Trees are written by hand as
// (path, apparent, disk) rows, so each case shows exactly what a snapshot would hold.
#include "core/history_changes.hpp"
#include "core/path_text.hpp"
#include "core/size_tree.hpp"
#include "support/temp_tree.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace cindral {
namespace {

using core::ChangeStatus;
using core::SizeTree;

// A folder row as a hand-written snapshot holds it, with apparent and disk bytes kept apart so a
// case can move one without the other.
struct Row {
  std::string path; // below the root, '/'-separated; "" is the root
  std::uint64_t apparent = 0;
  std::uint64_t disk = 0;
};

// Cases give sizes in MiB so that folders sit clearly above or below any size threshold; the
// ordering case uses raw bytes instead.
constexpr std::uint64_t kMiB = 1024 * 1024;

// Rows in any order with each parent before its children.
SizeTree size_tree(const std::vector<Row>& rows, bool thresholded = true,
                   const std::string& root = "/home/ann") {
  // Each row becomes the folder at its own position, so a row's index in the rows is its index in
  // tree.folders and parents refer to earlier rows.
  SizeTree tree;
  tree.root = root;
  tree.thresholded = thresholded;
  std::map<std::string, std::uint32_t> row_of;
  for (const Row& r : rows) {
    core::SizeFolder folder;
    folder.apparent = r.apparent;
    folder.disk = r.disk;
    // The root row "" keeps the default name, parent and depth; every other row is split at its
    // last '/'. Example: "a/b" gives parent "a", name "b", depth one more than "a"'s, so 2.
    if (!r.path.empty()) {
      const auto cut = r.path.rfind('/');
      const std::string parent = cut == std::string::npos ? "" : r.path.substr(0, cut);
      folder.name = cut == std::string::npos ? r.path : r.path.substr(cut + 1);
      // at() throws when the parent was not listed earlier, which is why each parent must come
      // before its children.
      folder.parent = row_of.at(parent);
      folder.depth = tree.folders[folder.parent].depth + 1;
    }
    row_of[r.path] = static_cast<std::uint32_t>(tree.folders.size());
    tree.folders.push_back(folder);
  }
  // The tree's totals are taken from row 0, so the first row must be the root; an empty row list
  // throws here.
  tree.apparent = tree.folders.at(0).apparent;
  tree.disk = tree.folders.at(0).disk;
  return tree;
}

// Turns a '/'-separated path below the root into the full path compare_trees reports: separators
// become the platform's and the result is joined to the root, while "" is the root itself.
std::string full(const std::string& below, const std::string& root = "/home/ann") {
  std::string native = below;
  for (char& c : native) {
    c = c == '/' ? core::kSeparator : c;
  }
  return below.empty() ? root : core::join_path(root, native);
}

// What a case expects of one change, in the order the changes come.
struct Expected {
  std::string path; // below the root
  ChangeStatus status;
  std::int64_t apparent_delta;
  std::int64_t disk_delta;
  // Set when a folder is absent from the older or newer snapshot and, being deeper than that
  // snapshot kept every folder, could have been there but under its threshold.
  bool maybe_small_before = false;
  bool maybe_small_after = false;
};

struct ChangeCase {
  const char* what;
  std::vector<Row> older;
  bool older_thresholded;
  std::vector<Row> newer;
  bool newer_thresholded;
  std::uint32_t depth;
  std::vector<Expected> expected;
};

// Each case lists the expected changes in the exact order compare_trees must return them, and
// unchanged folders must not appear at all.
TEST(HistoryChanges, each_case_gives_its_folders_in_order) {
  constexpr std::uint64_t m = kMiB;
  // A signed MiB for negative deltas: negating the unsigned m would wrap around instead of going
  // below zero.
  constexpr auto sm = static_cast<std::int64_t>(kMiB);
  const std::vector<ChangeCase> cases = {
      {"a file grown: its folder and the root grew by the same bytes, the rest is left out",
       {{"", 10 * m, 11 * m}, {"docs", 4 * m, 4 * m}, {"media", 6 * m, 7 * m}},
       true,
       {{"", 13 * m, 14 * m}, {"docs", 4 * m, 4 * m}, {"media", 9 * m, 10 * m}},
       true,
       3,
       {{"", ChangeStatus::Grew, 3 * m, 3 * m}, {"media", ChangeStatus::Grew, 3 * m, 3 * m}}},
      {"a folder added and one removed: new and gone, their parent's delta their sum",
       {{"", 10 * m, 10 * m}, {"a", 10 * m, 10 * m}, {"a/old", 2 * m, 2 * m}},
       true,
       {{"", 15 * m, 15 * m}, {"a", 15 * m, 15 * m}, {"a/fresh", 7 * m, 7 * m}},
       true,
       3,
       {{"a/fresh", ChangeStatus::New, 7 * m, 7 * m},
        {"", ChangeStatus::Grew, 5 * m, 5 * m},
        {"a", ChangeStatus::Grew, 5 * m, 5 * m},
        {"a/old", ChangeStatus::Gone, -2 * sm, -2 * sm}}},
      {"deeper than the kept depth, a folder missing from a snapshot may have been small",
       {{"", 5 * m, 5 * m}, {"a", 5 * m, 5 * m}, {"a/b", 5 * m, 5 * m}},
       true,
       {{"", 8 * m, 8 * m},
        {"a", 8 * m, 8 * m},
        {"a/b", 8 * m, 8 * m},
        {"a/b/c", 3 * m, 3 * m},
        {"a/n", 0, 0}},
       false,
       3,
       {{"", ChangeStatus::Grew, 3 * m, 3 * m},
        {"a", ChangeStatus::Grew, 3 * m, 3 * m},
        {"a/b", ChangeStatus::Grew, 3 * m, 3 * m},
        {"a/b/c", ChangeStatus::New, 3 * m, 3 * m, true},
        {"a/n", ChangeStatus::New, 0, 0, false}}},
      {"an older tree that kept every folder knows a new folder is new",
       {{"", 5 * m, 5 * m}, {"a", 5 * m, 5 * m}, {"a/b", 5 * m, 5 * m}},
       false,
       {{"", 6 * m, 6 * m}, {"a", 6 * m, 6 * m}, {"a/b", 6 * m, 6 * m}, {"a/b/c", m, m}},
       true,
       3,
       {{"", ChangeStatus::Grew, m, m},
        {"a", ChangeStatus::Grew, m, m},
        {"a/b", ChangeStatus::Grew, m, m},
        {"a/b/c", ChangeStatus::New, m, m, false}}},
      {"a deep folder missing from a newer snapshot may have shrunk under the threshold",
       {{"", 9 * m, 9 * m}, {"a", 9 * m, 9 * m}, {"a/b", 9 * m, 9 * m}, {"a/b/c", 2 * m, 2 * m}},
       false,
       {{"", 8 * m, 8 * m}, {"a", 8 * m, 8 * m}, {"a/b", 8 * m, 8 * m}},
       true,
       3,
       {{"a/b/c", ChangeStatus::Gone, -2 * sm, -2 * sm, false, true},
        {"", ChangeStatus::Shrank, -sm, -sm},
        {"a", ChangeStatus::Shrank, -sm, -sm},
        {"a/b", ChangeStatus::Shrank, -sm, -sm}}},
      {"the depth asked for bounds the list, whatever changed below it",
       {{"", 4 * m, 4 * m}, {"a", 4 * m, 4 * m}, {"a/b", 4 * m, 4 * m}},
       true,
       {{"", 6 * m, 6 * m}, {"a", 6 * m, 6 * m}, {"a/b", 5 * m, 5 * m}, {"a/c", m, m}},
       true,
       1,
       {{"", ChangeStatus::Grew, 2 * m, 2 * m}, {"a", ChangeStatus::Grew, 2 * m, 2 * m}}},
      {"largest disk change first whatever its sign, then largest apparent change, then path",
       {{"", 100, 100},
        {"down", 50, 50},
        {"up", 10, 10},
        {"same_disk", 5, 8},
        {"z_same", 5, 8},
        {"y_same", 5, 8}},
       true,
       {{"", 100, 100},
        {"down", 10, 10},
        {"up", 40, 40},
        {"same_disk", 9, 8},
        {"z_same", 7, 8},
        {"y_same", 7, 8}},
       true,
       3,
       {{"down", ChangeStatus::Shrank, -40, -40},
        {"up", ChangeStatus::Grew, 30, 30},
        {"same_disk", ChangeStatus::Grew, 4, 0},
        {"y_same", ChangeStatus::Grew, 2, 0},
        {"z_same", ChangeStatus::Grew, 2, 0}}},
      {"the two measures may move apart: the status follows the disk",
       {{"", 10, 4096}, {"sparse", 0, 4096}},
       true,
       {{"", 1000, 0}, {"sparse", 990, 0}},
       true,
       3,
       {{"", ChangeStatus::Shrank, 990, -4096}, {"sparse", ChangeStatus::Shrank, 990, -4096}}},
      {"nothing changed: nothing listed",
       {{"", 7, 7}, {"a", 7, 7}},
       true,
       {{"", 7, 7}, {"a", 7, 7}},
       true,
       3,
       {}},
  };
  // SCOPED_TRACE names the case, and later the path, in any failure message, since all cases share
  // one test.
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const SizeTree older = size_tree(c.older, c.older_thresholded);
    const SizeTree newer = size_tree(c.newer, c.newer_thresholded);
    const core::TreeChanges got = core::compare_trees(older, newer, c.depth);
    ASSERT_EQ(got.changes.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const Expected& want = c.expected[i];
      const core::FolderChange& change = got.changes[i];
      SCOPED_TRACE(want.path);
      EXPECT_EQ(change.path, full(want.path));
      EXPECT_EQ(change.status, want.status);
      EXPECT_EQ(change.apparent_delta, want.apparent_delta);
      EXPECT_EQ(change.disk_delta, want.disk_delta);
      // The before and after values must agree with the delta. The unsigned difference wraps and
      // the cast brings it back: disk 4096 to 0 gives 0 - 4096, which wraps and casts back to
      // -4096.
      EXPECT_EQ(static_cast<std::int64_t>(change.disk_after - change.disk_before),
                change.disk_delta);
      EXPECT_EQ(static_cast<std::int64_t>(change.apparent_after - change.apparent_before),
                change.apparent_delta);
      EXPECT_EQ(change.maybe_small_before, want.maybe_small_before);
      EXPECT_EQ(change.maybe_small_after, want.maybe_small_after);
      // The expected depth is one more than the count of '/' below the root, and 0 for the root:
      // "a/b/c" gives 3.
      EXPECT_EQ(
          change.depth,
          static_cast<std::uint32_t>(
              want.path.empty() ? 0 : 1 + std::count(want.path.begin(), want.path.end(), '/')));
    }
  }
}

// Rows are numbered differently in the two trees, with "b" at row 1 in the older and "a" at row 1
// in the newer, so only matching by path yields the right changes. The root, b and b/x each grow
// by 2 while a and a/x stay the same, and ties on both deltas fall back to path order.
TEST(HistoryChanges, folders_are_matched_by_path_whatever_their_rows) {
  // The same folders listed in another order, as a store or an import may number them.
  const SizeTree older =
      size_tree({{"", 3, 3}, {"b", 1, 1}, {"a", 2, 2}, {"a/x", 2, 2}, {"b/x", 1, 1}});
  const SizeTree newer =
      size_tree({{"", 5, 5}, {"a", 2, 2}, {"b", 3, 3}, {"b/x", 3, 3}, {"a/x", 2, 2}});
  const auto got = core::compare_trees(older, newer, 5);
  ASSERT_EQ(got.changes.size(), 3U);
  EXPECT_EQ(got.changes[0].path, full(""));
  EXPECT_EQ(got.changes[1].path, full("b"));
  EXPECT_EQ(got.changes[2].path, full("b/x"));
}

// With a root that is a single separator, a child must come out as root + "srv", not with the
// separator twice.
TEST(HistoryChanges, paths_join_the_newer_root_without_doubling_its_separator) {
  const std::string root(1, core::kSeparator);
  const SizeTree older = size_tree({{"", 1, 1}}, true, root);
  const SizeTree newer = size_tree({{"", 2, 2}, {"srv", 1, 1}}, true, root);
  const auto got = core::compare_trees(older, newer, 3);
  ASSERT_EQ(got.changes.size(), 2U);
  EXPECT_EQ(got.changes[0].path, root);
  EXPECT_EQ(got.changes[1].path, root + "srv");
}

// The last value of each large file is what is reported as modified, as the check on item 0 shows.
// kept.iso is in both trees and so is not new, and gone.iso is only in the older tree and is not
// listed.
TEST(HistoryChanges, new_large_files_are_those_the_older_tree_did_not_hold_largest_first) {
  SizeTree older = size_tree({{"", 0, 0}});
  SizeTree newer = size_tree({{"", 0, 0}});
  older.large_files = {{"kept.iso", 60 * kMiB, 60 * kMiB, 1},
                       {"gone.iso", 70 * kMiB, 70 * kMiB, 1}};
  newer.large_files = {{"kept.iso", 90 * kMiB, 90 * kMiB, 2},
                       {"a/small_on_disk.img", 500 * kMiB, 51 * kMiB, 3},
                       {"b/big.mkv", 80 * kMiB, 80 * kMiB, 4},
                       {"a/twin.bin", 51 * kMiB, 51 * kMiB, 5}};
  const auto got = core::compare_trees(older, newer, 3);
  std::vector<std::string> paths;
  for (const auto& file : got.new_large_files) {
    paths.push_back(file.path);
  }
  // big.mkv leads with 80 MiB on disk; small_on_disk.img and twin.bin tie at 51 MiB on disk, and
  // the larger apparent size, 500 MiB, goes first.
  EXPECT_EQ(paths, (std::vector<std::string>{"b/big.mkv", "a/small_on_disk.img", "a/twin.bin"}));
  EXPECT_EQ(got.new_large_files[0].modified, 4);
}

// Indexes a real folder and turns the index into a size tree, so this test runs the same path a
// snapshot of a real scan takes. The thresholded flag chooses between the two kinds of tree.
core::SizeTree live_size_tree(const std::string& root, bool thresholded) {
  core::IndexProgress progress;
  auto built = core::build_index(root, {}, progress);
  EXPECT_TRUE(built.ok());
  return core::size_tree_of(built.value(), 0, {}, thresholded);
}

// The first scan is thresholded and the second is not, so snapshots of both kinds are compared
// against each other.
TEST(HistoryChanges, a_tree_scanned_changed_and_scanned_again) {
  test::TempTree t;
  t.text_file("keep/grows.txt", std::string(10000, 'a'));
  t.text_file("keep/same.txt", "s");
  t.text_file("old/gone.txt", std::string(3000, 'g'));
  const SizeTree first = live_size_tree(t.root(), true);
  t.text_file("keep/grows.txt", std::string(25000, 'a'));
  t.text_file("fresh/new.txt", std::string(500, 'n'));
  // A file large enough to be listed among the new large files, and it is absent from the first
  // scan.
  t.file("fresh/big.iso", 60'000'000);
  std::filesystem::remove_all(t.path("old"));
  const SizeTree second = live_size_tree(t.root(), false);

  const auto got = core::compare_trees(first, second, 3);
  std::map<std::string, core::FolderChange> by_path;
  for (const auto& change : got.changes) {
    by_path[change.path] = change;
  }
  ASSERT_EQ(by_path.count(full("keep", t.root())), 1U);
  const auto& keep = by_path[full("keep", t.root())];
  EXPECT_EQ(keep.status, ChangeStatus::Grew);
  // grows.txt went from 10000 to 25000 bytes and same.txt is unchanged, so keep/ grows by exactly
  // 15000 apparent bytes.
  EXPECT_EQ(keep.apparent_delta, 15000);
  const auto& old = by_path[full("old", t.root())];
  EXPECT_EQ(old.status, ChangeStatus::Gone);
  // Checked only as a lower bound, since the test pins down just the 3000 bytes of file content
  // that the folder held.
  EXPECT_GE(old.apparent_before, 3000U);
  EXPECT_EQ(old.apparent_after, 0U);
  const auto& fresh = by_path[full("fresh", t.root())];
  EXPECT_EQ(fresh.status, ChangeStatus::New);
  EXPECT_FALSE(fresh.maybe_small_before); // depth 1: a snapshot keeps it whatever its size
  // The lower bound is big.iso's 60,000,000 bytes plus new.txt's 500.
  EXPECT_GE(fresh.apparent_after, 60'000'500U);
  ASSERT_EQ(got.new_large_files.size(), 1U);
  EXPECT_EQ(got.new_large_files[0].path, "fresh/big.iso");
  EXPECT_EQ(got.new_large_files[0].apparent, 60'000'000U);
}

// Each status has a fixed lower-case name.
TEST(HistoryChanges, status_names) {
  EXPECT_EQ(core::change_status_name(ChangeStatus::Grew), "grew");
  EXPECT_EQ(core::change_status_name(ChangeStatus::Shrank), "shrank");
  EXPECT_EQ(core::change_status_name(ChangeStatus::New), "new");
  EXPECT_EQ(core::change_status_name(ChangeStatus::Gone), "gone");
}

} // namespace
} // namespace cindral
