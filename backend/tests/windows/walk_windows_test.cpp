// The Windows walk on real trees under the test's temp folder: what it reports, in which order,
// how deep it goes, paths past MAX_PATH, and the reparse-point rules on a table of tags (Wine 8
// makes no links from a program: CreateSymbolicLinkW answers TRUE and creates nothing, and
// FSCTL_SET_REPARSE_POINT fails, so a real link is walked only where the system makes one).
#include "core/walk.hpp"
#include "core/windows/file_meta.hpp"
#include "core/windows/wide_text.hpp"
#include "support/temp_tree.hpp"
#include "windows/support/host_link.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace cindral {
namespace {

using core::EntryKind;

std::map<std::string, core::WalkEntry> walk_all(const std::string& start,
                                                core::WalkOptions options = {}) {
  std::map<std::string, core::WalkEntry> seen;
  core::walk(start, options, [&](const core::WalkEntry& entry) {
    core::WalkEntry copy = entry;
    copy.path = {};
    copy.name = {};
    seen.emplace(std::string(entry.path), copy);
    return core::WalkControl::Continue;
  });
  return seen;
}

TEST(WalkWindows, ReportsEveryEntryWithSizeTimesAndIdentity) {
  test::TempTree tree;
  tree.file("a/big.bin", std::uint64_t{5} << 30); // sparse where the file system allows
  tree.text_file("a/b/note.txt", "hello");
  tree.dir("empty");
  tree.set_times("a/b/note.txt", 1'600'000'000, 1'600'000'100);

  const auto seen = walk_all(tree.root());
  ASSERT_EQ(seen.size(), 5U);
  const auto& big = seen.at(tree.path("a/big.bin"));
  EXPECT_EQ(big.kind, EntryKind::File);
  EXPECT_EQ(big.size, std::uint64_t{5} << 30);
  EXPECT_EQ(big.depth, 2U);
  const auto& note = seen.at(tree.path("a/b/note.txt"));
  EXPECT_EQ(note.size, 5U);
  EXPECT_EQ(note.modified.seconds, 1'600'000'000);
  EXPECT_EQ(note.depth, 3U);
  EXPECT_NE(note.inode, big.inode);
  EXPECT_EQ(note.links, 1U);
  EXPECT_EQ(seen.at(tree.path("a/b")).kind, EntryKind::Directory);
  EXPECT_EQ(seen.at(tree.path("empty")).kind, EntryKind::Directory);
}

TEST(WalkWindows, EntersEachFolderRightAfterReportingItAndHonoursTheControls) {
  test::TempTree tree;
  tree.file("x/1");
  tree.file("x/y/2");
  tree.file("z/3");
  std::vector<std::string> order;
  const auto stats = core::walk(tree.root(), {.include_start = true}, [&](const auto& entry) {
    order.emplace_back(entry.path);
    return entry.name == "y" ? core::WalkControl::SkipChildren : core::WalkControl::Continue;
  });
  ASSERT_EQ(order.front(), tree.root());
  EXPECT_EQ(order.size(), 6U); // start, x, x\1, x\y, z, z\3; x\y\2 skipped
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::string& path = order[i];
    if (path == tree.path("x/1") || path == tree.path("x/y")) {
      EXPECT_EQ(order[i - 1].substr(0, tree.path("x").size()), tree.path("x"));
    }
  }
  EXPECT_FALSE(stats.stopped);

  std::size_t reported = 0;
  const auto stopped = core::walk(tree.root(), {}, [&](const auto&) {
    ++reported;
    return core::WalkControl::Stop;
  });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(reported, 1U);

  EXPECT_EQ(walk_all(tree.root(), {.max_depth = 1}).size(), 2U); // x and z only
}

TEST(WalkWindows, MissingOrFileStartReportsNothingBelowIt) {
  test::TempTree tree;
  tree.file("f", 3);
  EXPECT_TRUE(walk_all(tree.path("missing")).empty());
  const auto only = walk_all(tree.path("f"), {.include_start = true});
  ASSERT_EQ(only.size(), 1U);
  EXPECT_EQ(only.begin()->second.size, 3U);
}

TEST(WalkWindows, AnEntryGoneSinceTheListingIsPassedOnWithItsPathAndErrno) {
  test::TempTree tree;
  for (int i = 0; i < 5; ++i) {
    tree.file("d/f" + std::to_string(i), 1);
  }
  std::vector<core::OsError> errors;
  core::WalkOptions options;
  options.on_error = [&errors](const core::OsError& error) { errors.push_back(error); };
  int reported = 0;
  const auto stats = core::walk(tree.path("d"), options, [&](const core::WalkEntry&) {
    if (++reported == 1) {
      for (int i = 0; i < 5; ++i) {
        DeleteFileW(core::long_path(tree.path("d/f" + std::to_string(i))).c_str());
      }
    }
    return core::WalkControl::Continue;
  });
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(stats.skipped, 4U);
  ASSERT_EQ(errors.size(), 4U);
  for (const auto& error : errors) {
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.path.rfind(tree.path("d/f"), 0), 0U) << error.path;
  }
  errors.clear();
  core::walk(tree.path("missing"), options,
             [](const core::WalkEntry&) { return core::WalkControl::Continue; });
  EXPECT_EQ(errors, (std::vector<core::OsError>{{tree.path("missing"), ENOENT, {}}}));
}

TEST(WalkWindows, WalksPathsLongerThanMaxPath) {
  test::TempTree tree;
  std::string relative;
  for (int level = 0; level < 30; ++level) {
    relative += "folder-with-a-long-name-" + std::to_string(level) + "/";
  }
  const std::string deep = tree.file(relative + "leaf.txt", 7);
  ASSERT_GT(deep.size(), 600U);
  const auto seen = walk_all(tree.root());
  ASSERT_TRUE(seen.count(deep));
  EXPECT_EQ(seen.at(deep).size, 7U);
  EXPECT_EQ(seen.at(deep).depth, 31U);
  ASSERT_TRUE(core::path_metadata(deep, false).has_value());
  EXPECT_EQ(core::path_metadata(deep, false)->size, 7U);
}

// Deeper than the handles the walk holds: the folders it parks are taken up again through the
// final path of the folder it leaves, and every entry comes once.
TEST(WalkWindows, WalksAChainDeeperThanTheHandlesItHoldsWholeAndOnce) {
  test::TempTree tree;
  std::string relative;
  std::vector<std::string> files;
  for (int level = 0; level < 40; ++level) {
    relative += "d/";
    files.push_back(tree.file(relative + "f", 1));
  }
  std::map<std::string, int> times;
  const auto stats = core::walk(tree.root(), {}, [&](const core::WalkEntry& entry) {
    ++times[std::string(entry.path)];
    return core::WalkControl::Continue;
  });
  EXPECT_EQ(stats.skipped, 0U);
  EXPECT_EQ(times.size(), 80U); // each level's folder and file
  for (const auto& [path, count] : times) {
    EXPECT_EQ(count, 1) << path;
  }
  for (const std::string& file : files) {
    EXPECT_EQ(times.count(file), 1U) << file;
  }
}

// Wine shows a host's link to a folder as a reparse point in the listing, but answers a look by
// its name with the target's attributes: the walk goes by the listing and never enters it.
TEST(WalkWindows, AHostLinkToAFolderIsReportedAndNeverEntered) {
  test::TempTree tree;
  tree.file("outside/big.bin", 90000);
  tree.file("start/a.txt", 5);
  if (!test::make_host_folder_link(tree.path("outside"), tree.path("start/link"))) {
    GTEST_SKIP() << "no folder link can be made here (Windows programs under Wine cannot make "
                    "one, and the host's ln was not reached)";
  }
  for (const bool lean : {false, true}) {
    const auto seen = walk_all(tree.path("start"), {.metadata_for_all = !lean});
    ASSERT_EQ(seen.size(), 2U) << "lean " << lean;
    ASSERT_TRUE(seen.count(tree.path("start/link")));
    EXPECT_EQ(seen.at(tree.path("start/link")).kind, EntryKind::Symlink) << "lean " << lean;
  }
}

TEST(WalkWindows, ListFolderGivesOneLevelAndFailsOnAMissingFolder) {
  test::TempTree tree;
  tree.file("a/inner", 1);
  tree.file("b", 2);
  std::map<std::string, std::uint64_t> listed;
  ASSERT_TRUE(core::list_folder(tree.root(), false, [&](const core::WalkEntry& entry) {
    listed[std::string(entry.name)] = entry.size;
  }));
  EXPECT_EQ(listed, (std::map<std::string, std::uint64_t>{{"a", 0}, {"b", 2}}));
  const auto missing = core::list_folder(tree.path("none"), false, [](const auto&) {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text.find("(os error "), std::string::npos);
}

// What the walk and the removal engine make of each kind of reparse point; the tags are the
// system's, so this runs everywhere, Wine included.
TEST(WalkWindows, ReparsePointsThatNameAnotherPlaceAreLinks) {
  struct Case {
    DWORD attributes;
    DWORD tag;
    EntryKind kind;
  };
  const DWORD dir = FILE_ATTRIBUTE_DIRECTORY;
  const DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
  const Case cases[] = {
      {FILE_ATTRIBUTE_ARCHIVE, 0, EntryKind::File},
      {dir, 0, EntryKind::Directory},
      {dir | reparse, IO_REPARSE_TAG_MOUNT_POINT, EntryKind::Symlink}, // junction, mounted volume
      {dir | reparse, IO_REPARSE_TAG_SYMLINK, EntryKind::Symlink},
      {reparse, IO_REPARSE_TAG_SYMLINK, EntryKind::Symlink},
      {dir | reparse, 0, EntryKind::Symlink},           // how Wine shows a host link to a folder
      {reparse, IO_REPARSE_TAG_DEDUP, EntryKind::File}, // the file itself
      {dir | reparse, IO_REPARSE_TAG_CLOUD_6, EntryKind::Directory}, // a cloud folder
      {FILE_ATTRIBUTE_DEVICE, 0, EntryKind::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::kind_of(c.attributes, c.tag), c.kind)
        << "attributes " << c.attributes << " tag " << c.tag;
  }
}

TEST(WalkWindows, ALinkBelowTheStartIsReportedNotEntered) {
  test::TempTree tree;
  tree.file("target/inside", 1);
  tree.symlink("target", "start/link");
  if (!tree.exists("start/link")) {
    GTEST_SKIP() << "this system makes no symbolic links for a program (Wine 8 answers TRUE "
                    "and creates nothing); the tag rules are checked on their own above";
  }
  const auto seen = walk_all(tree.path("start"));
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen.begin()->second.kind, EntryKind::Symlink);
}

} // namespace
} // namespace cindral
