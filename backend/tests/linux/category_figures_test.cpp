// Category and folder figures beside du's: folders deeper than three levels, hard links within a
// folder and between two folders of one category, a sparse file, a link not followed; and a
// measure cut short by its time budget.
#include "commands/commands.hpp"
#include "commands/folder_measure.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace cindral::test {
namespace {

// du's grand total of `paths`, each file once however many of them reach it.
std::uint64_t du_total(const std::vector<std::string>& paths, bool apparent) {
  std::vector<std::string> argv = {"/usr/bin/du", "-scB1"};
  if (apparent) {
    argv.emplace_back("--apparent-size");
  }
  argv.insert(argv.end(), paths.begin(), paths.end());
  const auto r = run_process(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto last = r.out.rfind('\n', r.out.size() - 2);
  return std::stoull(r.out.substr(last == std::string::npos ? 0 : last + 1));
}

// Names of regular files below `paths`, as find lists them.
std::uint64_t find_files(const std::vector<std::string>& paths) {
  std::vector<std::string> argv = {"/usr/bin/find"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  argv.insert(argv.end(), {"-xdev", "-type", "f"});
  const auto r = run_process(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::uint64_t lines = 0;
  for (char c : r.out) {
    lines += c == '\n' ? 1 : 0;
  }
  return lines;
}

void hard_link(TempTree& tree, const std::string& from, const std::string& to) {
  ASSERT_EQ(link(tree.path(from).c_str(), tree.path(to).c_str()), 0) << to;
}

TEST(CategoryFigures, EachCategoryIsWhatDuCountsOfItsFolders) {
  TempTree drive, home;
  drive.text_file("usr/share/a/b/c/d/e/deep.txt", std::string(9000, 'u'));
  drive.text_file("var/log/syslog", std::string(5000, 'l'));
  home.text_file("Documents/p/q/r/s/t/report.odt", std::string(300000, 'r'));
  hard_link(home, "Documents/p/q/r/s/t/report.odt", "Documents/report-again.odt");
  home.text_file("Documents/shared.pdf", std::string(120000, 's'));
  home.dir("Desktop");
  hard_link(home, "Documents/shared.pdf", "Desktop/shared.pdf"); // both folders of one category
  home.file("Pictures/a/b/c/d/disk.img", 50'000'000);            // sparse
  home.text_file("Pictures/a/b/c/d/photo.jpg", std::string(70000, 'p'));
  home.text_file(".cache/app/x/y/z/blob", std::string(200000, 'c'));
  home.symlink(home.path("Pictures"), ".cache/app/pictures-link");
  home.text_file(".config/app/settings.ini", "k=v\n");

  auto result = cmd::scan_categories({drive.root()}, env_for_home(home.root()));
  ASSERT_TRUE(result.ok());
  std::size_t measured = 0;
  for (const auto& category : result.value()) {
    EXPECT_TRUE(category.complete) << category.name;
    if (category.paths.empty()) {
      continue;
    }
    ++measured;
    EXPECT_EQ(category.size, du_total(category.paths, true)) << category.name;
    EXPECT_EQ(category.disk_size, du_total(category.paths, false)) << category.name;
    EXPECT_EQ(category.items, find_files(category.paths)) << category.name;
  }
  EXPECT_EQ(measured, 5U); // system, documents, media, cache and app data
}

TEST(CategoryFigures, ASpentBudgetLeavesTheMeasureIncomplete) {
  TempTree tree;
  tree.text_file("top.bin", std::string(4000, 't'));
  tree.text_file("a/b/c/below.bin", std::string(900000, 'b'));
  cmd::CountedFiles counted;
  const auto full = cmd::measure_folder(tree.root(), {}, counted);
  EXPECT_TRUE(full.complete);
  EXPECT_EQ(full.bytes, du_total({tree.root()}, true));
  EXPECT_EQ(full.disk_bytes, du_total({tree.root()}, false));
  EXPECT_EQ(full.files, 2U);

  const auto cut = cmd::measure_folder(tree.root(), {}, counted, std::chrono::milliseconds(0));
  EXPECT_FALSE(cut.complete);
  EXPECT_LT(cut.bytes, 900000U); // what the folder's own listing showed, no more
  EXPECT_GE(cut.bytes, 4000U);
  EXPECT_EQ(cut.files, 1U);
}

} // namespace
} // namespace cindral::test
