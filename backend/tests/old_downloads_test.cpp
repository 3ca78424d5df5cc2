// find_old_downloads with a fixed clock: the cutoff, folders measured in full, links judged by
// their targets, a missing Downloads folder, the error texts, and the command line over a fixture
// home. (Figures beside du and stat: linux/findings_test.cpp.)
#include "commands/commands.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"
#include "support/units.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cindral {
namespace {

using test::kDay;
// A fixed "now" in seconds since 1970; every age set by aged() and every cutoff is taken from this
// one value, so the tests do not depend on the wall clock.
constexpr std::int64_t kDownloadsNow = 1800000000;

core::Result<std::vector<core::FileInfo>> old_downloads(const std::string& home,
                                                        std::uint64_t days) {
  // find_old_downloads gets the same instant as the fixture times, so a file set to 60 days ago
  // sits exactly on the cutoff.
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(kDownloadsNow));
  return cmd::find_old_downloads({days}, test::env_for_home(home, now));
}

// Keeps the order the command returned, so tests can check the sort. It reads value(), so it is
// only given successful results.
std::vector<std::string>
download_names_of(const core::Result<std::vector<core::FileInfo>>& result) {
  std::vector<std::string> out;
  for (const auto& f : result.value()) {
    out.push_back(f.name);
  }
  return out;
}

class OldDownloads : public testing::Test {
protected:
  // Makes Downloads/rel with the given length and sets both of its times to kDownloadsNow -
  // seconds_ago. For example, 61 * kDay gives a file 61 days old.
  void aged(const std::string& rel, std::int64_t seconds_ago, std::uint64_t size = 1) {
    tree.file("Downloads/" + rel, size);
    tree.set_times("Downloads/" + rel, kDownloadsNow - seconds_ago, kDownloadsNow - seconds_ago);
  }
  test::TempTree tree;
};

// With 60 days the cutoff is now - 60 days. exactly60.zip lies on it and is left out, and
// 59days.zip is newer than it. The two that remain come by size: 61days.zip (10) before
// ancient.exe (5).
TEST_F(OldDownloads, lists_what_was_written_before_the_cutoff_largest_first) {
  aged("61days.zip", 61 * kDay, 10);
  aged("59days.zip", 59 * kDay, 20);
  aged("exactly60.zip", 60 * kDay, 30);
  aged("ancient.exe", 400 * kDay, 5);
  const auto result = old_downloads(tree.root(), 60);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(download_names_of(result), (std::vector<std::string>{"61days.zip", "ancient.exe"}));
  const core::FileInfo& item = result.value()[0];
  EXPECT_EQ(item.path, tree.path("Downloads/61days.zip"));
  EXPECT_EQ(item.ext, "zip");
  EXPECT_FALSE(item.is_dir);
  // Equal because aged() gave both times the same value.
  EXPECT_EQ(item.accessed, item.modified);
  EXPECT_FALSE(item.modified.empty());
}

// With zero days the cutoff is now itself. Only entries strictly older are listed, so the file at
// 0 seconds is not.
TEST_F(OldDownloads, zero_days_lists_everything_before_the_present_second) {
  aged("one_second_ago", 1);
  aged("now", 0);
  EXPECT_EQ(download_names_of(old_downloads(tree.root(), 0)),
            std::vector<std::string>{"one_second_ago"});
}

// Only the folder's own time counts. The five files sum to 100 + 10 + 1000 + 10000 + 1 = 11111
// bytes, and the upper bound leaves room for the folders' own sizes.
TEST_F(OldDownloads, an_old_folder_is_one_item_measured_in_full) {
  tree.file("Downloads/old.d/top.bin", 100);
  tree.file("Downloads/old.d/sub/second.bin", 10);
  tree.file("Downloads/old.d/sub/deeper/third.bin", 1000);
  tree.file("Downloads/old.d/sub/deeper/still/fourth.bin", 10000);
  tree.file("Downloads/old.d/sub/fresh.bin", 1); // newer contents do not make the folder new
  tree.set_times("Downloads/old.d", kDownloadsNow - 90 * kDay, kDownloadsNow - 90 * kDay);
  const auto result = old_downloads(tree.root(), 60);
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.value().size(), 1U);
  EXPECT_TRUE(result.value()[0].is_dir);
  // The files' lengths and, where the system gives folders one, the folders' own.
  EXPECT_GE(result.value()[0].size, 11111U);
  EXPECT_LT(result.value()[0].size, 11111U + 5 * 65536);
  // The extension is taken from the folder name "old.d" as for a file.
  EXPECT_EQ(result.value()[0].ext, "d");
}

// The link's target is 100 days old, so the link is listed with the target's 4096 bytes. The
// dangling link has no target to judge and is dropped.
TEST_F(OldDownloads, links_are_judged_by_their_targets_and_dangling_ones_left_out) {
  tree.file("elsewhere/target.iso", 4096);
  tree.set_times("elsewhere/target.iso", kDownloadsNow - 100 * kDay, kDownloadsNow - 100 * kDay);
  tree.symlink(tree.path("elsewhere/target.iso"), "Downloads/shortcut.iso");
  tree.symlink(tree.path("elsewhere/gone"), "Downloads/dangling");
#ifdef _WIN32
  if (!tree.exists("Downloads/shortcut.iso")) {
    GTEST_SKIP() << "no symbolic link could be made here (Wine makes none)";
  }
#endif
  const auto result = old_downloads(tree.root(), 60);
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(download_names_of(result), std::vector<std::string>{"shortcut.iso"});
  EXPECT_EQ(result.value()[0].size, 4096U);
}

// 30000 days is 2592000000 seconds, more than kDownloadsNow, so the cutoff falls before 1970.
// UINT64_MAX days would overflow if multiplied. Both must find nothing.
TEST_F(OldDownloads, empty_folder_and_an_age_beyond_1970) {
  tree.dir("Downloads");
  EXPECT_TRUE(old_downloads(tree.root(), 60).value().empty());
  aged("f", 10 * kDay);
  // More days than have passed since 1970: nothing is that old (no wrap-around).
  EXPECT_TRUE(old_downloads(tree.root(), 30000).value().empty());
  EXPECT_TRUE(old_downloads(tree.root(), UINT64_MAX).value().empty());
}

// A missing folder is a success with no items. A file in its place gives the ENOTDIR text. An
// empty home and an empty downloads place give the fixed message.
TEST_F(OldDownloads, a_missing_folder_holds_nothing_old_and_other_failures_are_errors) {
  const auto missing = old_downloads(tree.root(), 60);
  ASSERT_TRUE(missing.ok()) << missing.error().text;
  EXPECT_TRUE(missing.value().empty());

  tree.file("Downloads", 10); // a file where the folder should be cannot be listed
  const auto not_a_folder = old_downloads(tree.root(), 60);
  ASSERT_FALSE(not_a_folder.ok());
#ifndef _WIN32
  EXPECT_EQ(not_a_folder.error().text, "Not a directory (os error 20)");
#endif

  core::Env env = test::env_for_home("");
  env.places.downloads = "";
  const auto no_home = cmd::find_old_downloads({60}, env);
  ASSERT_FALSE(no_home.ok());
  EXPECT_EQ(no_home.error().text, "Cannot find Downloads folder");
}

// The name holds byte 0xFF, which is not valid UTF-8, and the output must show it as U+FFFD (EF BF
// BD). Its time, 1000000000, is far before any 60-day cutoff. Only the text before "disk_size" is
// compared.
TEST_F(OldDownloads, command_line_finds_downloads_under_home_and_replaces_bad_bytes) {
#ifdef _WIN32
  GTEST_SKIP() << "names are UTF-16 on Windows, and the home there is the profile, not $HOME";
#endif
  tree.file("Downloads/bad\xFFname.bin", 3);
  tree.set_times("Downloads/bad\xFFname.bin", 1000000000, 1000000000);
  const auto out = test::run_process({test::cli_path(), "find_old_downloads", R"({"daysOld":60})"},
                                     {{"HOME", tree.root()}, {"XDG_CONFIG_HOME", tree.root()}});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out.substr(0, out.out.find("\"disk_size\"")),
            "[{\"path\":\"" + tree.root() + "/Downloads/bad\xEF\xBF\xBDname.bin\",\"name\":\"bad" +
                "\xEF\xBF\xBDname.bin\",\"size\":3,");
}

} // namespace
} // namespace cindral
