// scan_categories on a fixture "drive" and home: table order, which folders exist, folders
// measured in full without following links, and the drive root's separator. (Figures beside du:
// linux/category_figures_test.cpp.)
#include "commands/commands.hpp"
#include "core/path_text.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cindral {
namespace {

// One row of the expected table: the category name and its icon bytes.
struct Expected {
  const char* name;
  const char* icon;
};

// The seven rows in the order scan_categories must return them; icons are compared byte for byte.
const std::vector<Expected> kTable = {{"System Files", "\xE2\x9A\x99\xEF\xB8\x8F"},
                                      {"Applications", "\xF0\x9F\x93\xA6"},
                                      {"Documents", "\xF0\x9F\x93\x84"},
                                      {"Media Files", "\xF0\x9F\x8E\xAC"},
                                      {"Downloads", "\xF0\x9F\x93\xA5"},
                                      {"Cache & Temp", "\xF0\x9F\x97\x91\xEF\xB8\x8F"},
                                      {"App Data", "\xF0\x9F\x93\x81"}};

// On a failed scan this records a failed expectation and returns an empty list.
std::vector<core::CategoryInfo> categories_of(const std::string& drive, const std::string& home) {
  auto result = cmd::scan_categories({drive}, test::env_for_home(home));
  EXPECT_TRUE(result.ok());
  return result.ok() ? result.value() : std::vector<core::CategoryInfo>{};
}

// With nothing on either tree, every row is still present, with zero sizes, no paths and complete
// set.
TEST(ScanCategories, seven_records_in_table_order_also_when_nothing_exists) {
  test::TempTree drive, home;
  const auto categories = categories_of(drive.root(), home.root());
  ASSERT_EQ(categories.size(), kTable.size());
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    EXPECT_EQ(categories[i].name, kTable[i].name);
    EXPECT_EQ(categories[i].icon, kTable[i].icon);
    EXPECT_EQ(categories[i].size, 0U);
    EXPECT_EQ(categories[i].disk_size, 0U);
    EXPECT_EQ(categories[i].items, 0U);
    EXPECT_TRUE(categories[i].paths.empty());
    EXPECT_TRUE(categories[i].complete);
  }
}

TEST(ScanCategories, drive_root_gains_one_separator_and_keeps_the_one_it_has) {
  test::TempTree drive, home;
  drive.file("usr/bin/tool", 10);
  drive.file("var/log/syslog", 5);
  drive.file("var/tmp/t", 7);
  // The same root is tried without and with a trailing separator; both must give paths with
  // exactly one separator after the root.
  for (const std::string& letter : {drive.root(), drive.root() + core::kSeparator}) {
    const auto categories = categories_of(letter, home.root());
    // System Files takes usr and var/log, 10 + 5 bytes in two files, while var/tmp goes to Cache &
    // Temp, the sixth row.
    EXPECT_EQ(categories[0].paths,
              (std::vector<std::string>{drive.path("usr"), drive.path("var/log")}));
    EXPECT_GE(categories[0].size, 15U); // the folders' own sizes too, where they have one
    EXPECT_EQ(categories[0].items, 2U);
    EXPECT_EQ(categories[5].paths, std::vector<std::string>{drive.path("var/tmp")});
  }
}

TEST(ScanCategories, home_folders_measured_in_full_without_following_links) {
  test::TempTree drive, home;
  home.file("Documents/a/b/at_depth3.bin", 100);
  home.file("Documents/a/b/c/d/e/f/at_depth7.bin", 1000);
  home.file("Desktop/note.txt", 1);
  home.file("Music", 42); // a file where a folder is expected counts as itself
  home.file("Downloads/x.iso", 3);
  home.file(".local/share/app/data.db", 20);
  // The link points back up to .local/share, so following it would loop and count data.db again.
  home.symlink(home.path(".local/share"), ".local/share/app/back_up");
  home.file(".config/app.conf", 2);
  const auto c = categories_of(drive.root(), home.root());
  // Documents and Desktop give 100 + 1000 + 1 bytes in three files, the seven-deep file included;
  // the sizes of the folders themselves may add more.
  EXPECT_GE(c[2].size, 1101U);
  EXPECT_EQ(c[2].items, 3U);
  EXPECT_EQ(c[2].paths, (std::vector<std::string>{home.path("Documents"), home.path("Desktop")}));
  // Music is a plain file, so its size is exactly 42 bytes.
  EXPECT_EQ(c[3].size, 42U);
  EXPECT_EQ(c[3].items, 1U);
  EXPECT_EQ(c[3].paths, std::vector<std::string>{home.path("Music")});
  EXPECT_GE(c[4].size, 3U);
  EXPECT_EQ(c[4].items, 1U);
  // App Data counts data.db and app.conf.
  EXPECT_EQ(c[6].items, 2U); // the link is neither counted nor followed
  for (const auto& category : c) {
    EXPECT_TRUE(category.complete) << category.name;
  }
}

} // namespace
} // namespace cindral
