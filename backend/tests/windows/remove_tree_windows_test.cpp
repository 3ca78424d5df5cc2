// The Windows removal engine on real trees under the test's temp folder: what must go, what must
// survive (files the filter keeps, their read-only attribute, everything outside the start),
// paths past MAX_PATH, and the refusals (a volume root, emptying a file).
#include "core/remove_tree.hpp"
#include "core/walk.hpp"
#include "core/windows/file_meta.hpp"
#include "core/windows/wide_text.hpp"
#include "support/temp_tree.hpp"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace cindral {
namespace {

DWORD attributes_of(const std::string& path) {
  return GetFileAttributesW(core::long_path(path).c_str());
}

void make_read_only(const std::string& path) {
  ASSERT_NE(SetFileAttributesW(core::long_path(path).c_str(), FILE_ATTRIBUTE_READONLY), 0);
}

TEST(RemoveTreeWindows, RemovesAWholeTreeWithReadOnlyEntriesAndLeavesItsSiblings) {
  test::TempTree tree;
  tree.file("doomed/a", 10);
  tree.file("doomed/sub/b", 20);
  tree.dir("doomed/sub/empty");
  make_read_only(tree.path("doomed/sub/b"));
  tree.file("sibling", 5);
  tree.file("doomed-not/c", 1); // shares the start's name as a prefix

  const auto report = core::remove_tree(tree.path("doomed"));
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_TRUE(report.start_removed);
  EXPECT_EQ(report.removed, 5U); // a, b, empty, sub and the start
  EXPECT_EQ(report.apparent_bytes, 30U);
  EXPECT_FALSE(tree.exists("doomed"));
  EXPECT_TRUE(tree.exists("sibling"));
  EXPECT_TRUE(tree.exists("doomed-not/c"));
}

TEST(RemoveTreeWindows, WhatTheFilterKeepsStaysWithItsReadOnlyAttribute) {
  test::TempTree tree;
  tree.file("start/keep.txt", 3);
  tree.file("start/go.txt", 4);
  tree.file("start/kept-folder/inner-go", 2);
  make_read_only(tree.path("start/keep.txt"));
  make_read_only(tree.path("start/go.txt"));
  std::vector<std::string> asked;

  core::RemoveOptions options;
  options.may_remove = [&](const core::RemovalCandidate& candidate) {
    asked.emplace_back(candidate.path);
    return candidate.path != tree.path("start/keep.txt") &&
           candidate.path != tree.path("start/kept-folder");
  };
  const auto report = core::remove_tree(tree.path("start"), options);
  EXPECT_TRUE(report.errors.empty());
  EXPECT_FALSE(report.start_removed); // something stays inside
  EXPECT_EQ(report.removed, 2U);      // go.txt and inner-go
  EXPECT_EQ(report.apparent_bytes, 6U);
  EXPECT_TRUE(tree.exists("start/keep.txt"));
  EXPECT_NE(attributes_of(tree.path("start/keep.txt")) & FILE_ATTRIBUTE_READONLY, 0U);
  EXPECT_TRUE(tree.exists("start/kept-folder"));
  EXPECT_FALSE(tree.exists("start/kept-folder/inner-go"));
  EXPECT_FALSE(tree.exists("start/go.txt"));
  EXPECT_EQ(std::count(asked.begin(), asked.end(), tree.root()), 0); // never the start itself
}

TEST(RemoveTreeWindows, EmptiesAFolderAndKeepsIt) {
  test::TempTree tree;
  tree.file("box/a", 1);
  tree.file("box/b/c", 1);
  const auto report = core::remove_tree(tree.path("box"), {.remove_start = false});
  EXPECT_TRUE(report.errors.empty());
  EXPECT_FALSE(report.start_removed);
  EXPECT_EQ(report.removed, 3U);
  EXPECT_TRUE(tree.exists("box"));
  EXPECT_FALSE(tree.exists("box/a"));
  EXPECT_FALSE(tree.exists("box/b"));
}

TEST(RemoveTreeWindows, RefusesToEmptyAFileAndReportsAMissingStart) {
  test::TempTree tree;
  tree.file("plain", 9);
  const auto emptied = core::remove_tree(tree.path("plain"), {.remove_start = false});
  EXPECT_EQ(emptied.first_error, ENOTDIR);
  EXPECT_TRUE(tree.exists("plain"));

  const auto missing = core::remove_tree(tree.path("nothing-here"));
  EXPECT_EQ(missing.first_error, ENOENT);
  ASSERT_EQ(missing.errors.size(), 1U);
  EXPECT_EQ(missing.errors[0].find(tree.path("nothing-here") + ": "), 0U);
  EXPECT_NE(missing.errors[0].find("(os error " + std::to_string(ENOENT) + ")"), std::string::npos);
}

TEST(RemoveTreeWindows, FailuresCarryPathAndNumberAndTellTheStartFromBelowIt) {
  test::TempTree tree;
  tree.file("plain", 9);
  const auto emptied = core::remove_tree(tree.path("plain"), {.remove_start = false});
  EXPECT_EQ(emptied.start_error, ENOTDIR);
  EXPECT_EQ(emptied.failures, (std::vector<core::OsError>{{tree.path("plain"), ENOTDIR, {}}}));
  EXPECT_EQ(emptied.errors, std::vector<std::string>{emptied.failures[0].message()});

  // An open handle without delete sharing keeps one file; the folder is still emptied around it.
  tree.file("box/held", 3);
  tree.file("box/free", 4);
  HANDLE held = CreateFileW(core::long_path(tree.path("box/held")).c_str(), GENERIC_READ,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto report = core::remove_tree(tree.path("box"), {.remove_start = false});
  CloseHandle(held);
  EXPECT_EQ(report.start_error, 0);
  ASSERT_EQ(report.failures.size(), 1U);
  EXPECT_EQ(report.failures[0].path, tree.path("box/held"));
  EXPECT_NE(report.failures[0].code, 0);
  EXPECT_TRUE(tree.exists("box/held"));
  EXPECT_FALSE(tree.exists("box/free"));
}

TEST(RemoveTreeWindows, RefusesTheRootOfAVolume) {
  // The filter refuses everything, so even a failed refusal could remove nothing.
  bool asked = false;
  core::RemoveOptions options;
  options.remove_start = false;
  options.may_remove = [&](const core::RemovalCandidate&) {
    asked = true;
    return false;
  };
  const auto report = core::remove_tree("C:\\", options);
  EXPECT_EQ(report.first_error, EBUSY);
  EXPECT_EQ(report.start_error, EBUSY);
  EXPECT_FALSE(asked);
}

TEST(RemoveTreeWindows, RemovesPathsLongerThanMaxPath) {
  test::TempTree tree;
  std::string relative = "deep/";
  for (int level = 0; level < 30; ++level) {
    relative += "folder-with-a-long-name-" + std::to_string(level) + "/";
  }
  const std::string leaf = tree.file(relative + "leaf.txt", 11);
  ASSERT_GT(leaf.size(), 600U);
  tree.file("outside", 1);
  const auto report = core::remove_tree(tree.path("deep"));
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(report.removed, 32U); // leaf, 30 folders, deep
  EXPECT_EQ(report.apparent_bytes, 11U);
  EXPECT_FALSE(tree.exists("deep"));
  EXPECT_TRUE(tree.exists("outside"));
}

// Deeper than the folders the engine holds open at once: the folders let go on the way down are
// had again on the way up, and the whole chain goes, its sibling stays.
TEST(RemoveTreeWindows, RemovesATreeDeeperThanTheFoldersItHoldsOpen) {
  test::TempTree tree;
  constexpr int kDepth = 120;
  std::string chain = "chain";
  for (int level = 0; level < kDepth; ++level) {
    chain += "/d";
  }
  tree.file(chain + "/leaf", 3);
  tree.file("beside", 1);
  const auto report = core::remove_tree(tree.path("chain"));
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_TRUE(report.start_removed);
  EXPECT_EQ(report.removed, kDepth + 2U); // the leaf, the folders and the start
  EXPECT_FALSE(tree.exists("chain"));
  EXPECT_TRUE(tree.exists("beside"));
}

TEST(RemoveTreeWindows, ALinkLosesOnlyItselfItsTargetStays) {
  test::TempTree tree;
  tree.file("target/precious", 5);
  tree.symlink("target", "start/link");
  if (!tree.exists("start/link")) {
    GTEST_SKIP() << "this system makes no symbolic links for a program (Wine 8 answers TRUE "
                    "and creates nothing); the tag rules are checked in WalkWindows";
  }
  const auto report = core::remove_tree(tree.path("start"));
  EXPECT_TRUE(report.errors.empty());
  EXPECT_FALSE(tree.exists("start"));
  EXPECT_TRUE(tree.exists("target/precious"));
}

TEST(RemoveTreeWindows, AMountPointNamingAVolumeIsNoJunction) {
  EXPECT_TRUE(core::is_volume_target(LR"(\??\Volume{0b5c8ba4-0000-0000-0000-100000000000}\)"));
  EXPECT_TRUE(core::is_volume_target(LR"(\??\volume{abc}\)"));
  EXPECT_FALSE(core::is_volume_target(LR"(\??\C:\Users\me\target)"));
  EXPECT_FALSE(core::is_volume_target(LR"(\??\Vol)"));
  EXPECT_FALSE(core::is_volume_target(L""));
}

// A dry run decides as the removal does and removes nothing; the removal then takes exactly
// what it foretold. Asked about the start too, the filter keeps a refused start in place.
TEST(RemoveTreeWindows, ADryRunForetellsTheRemoval) {
  test::TempTree tree;
  tree.file("start/go.txt", 4);
  tree.file("start/keep.txt", 3);
  tree.file("start/whole/a", 2);
  tree.file("start/whole/sub/b", 1);
  core::RemoveOptions options;
  options.record = true;
  options.may_remove = [&](const core::RemovalCandidate& candidate) {
    return candidate.path != tree.path("start/keep.txt");
  };
  options.dry_run = true;
  const auto foretold = core::remove_tree(tree.path("start"), options);
  EXPECT_TRUE(foretold.errors.empty());
  EXPECT_TRUE(tree.exists("start/go.txt"));
  EXPECT_TRUE(tree.exists("start/whole/sub/b"));
  options.dry_run = false;
  const auto done = core::remove_tree(tree.path("start"), options);
  EXPECT_TRUE(done.errors.empty());
  ASSERT_EQ(foretold.entries.size(), done.entries.size());
  for (std::size_t i = 0; i < done.entries.size(); ++i) {
    EXPECT_EQ(foretold.entries[i].path, done.entries[i].path);
    EXPECT_EQ(foretold.entries[i].topmost, done.entries[i].topmost) << done.entries[i].path;
  }
  EXPECT_EQ(foretold.removed, 5U); // go.txt, a, b, sub, whole
  EXPECT_EQ(done.removed, 5U);
  EXPECT_EQ(foretold.apparent_bytes, done.apparent_bytes);
  EXPECT_EQ(foretold.freed_bytes, done.freed_bytes);
  EXPECT_TRUE(tree.exists("start/keep.txt"));
  EXPECT_FALSE(tree.exists("start/whole"));

  options.ask_about_start = true;
  options.may_remove = [](const core::RemovalCandidate& candidate) { return !candidate.start; };
  const auto refused = core::remove_tree(tree.path("start"), options);
  EXPECT_TRUE(refused.errors.empty());
  EXPECT_FALSE(refused.start_removed);
  EXPECT_TRUE(tree.exists("start"));
  EXPECT_FALSE(tree.exists("start/keep.txt"));
}

} // namespace
} // namespace cindral
