// find_large_files and the FileInfo fields it fills: threshold, depth, the stop after 200
// candidates, stable order, links, and the extension rule.
#include "commands/commands.hpp"
#include "core/file_info.hpp"
#include "support/temp_tree.hpp"
#include "support/units.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cindral {
namespace {

using test::kMb;
namespace fs = std::filesystem;

// min_mb is a threshold in MB, and HOME is set to the searched folder itself. A failed result is a
// non-fatal failure that returns an empty list, so later checks in the test still run.
std::vector<core::FileInfo> large(const std::string& dir, std::uint64_t min_mb) {
  auto result = cmd::find_large_files({dir, min_mb}, test::env_for_home(dir));
  EXPECT_TRUE(result.ok());
  return result.ok() ? result.value() : std::vector<core::FileInfo>{};
}

std::vector<std::string> large_names_of(const std::vector<core::FileInfo>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) {
    out.push_back(f.name);
  }
  return out;
}

// Names of a folder's entries in the order the file system lists them.
std::vector<std::string> large_listing_order(const std::string& dir) {
  std::vector<std::string> out;
  // directory_iterator yields entries in an order that depends on the file system, so the tests
  // derive their expected orders from this listing instead of fixing one.
  for (const auto& entry : fs::directory_iterator(dir)) {
    out.push_back(entry.path().filename().string());
  }
  return out;
}

// A file of exactly kMb bytes passes a threshold of 1 and one byte less does not, so a size equal
// to the threshold counts as large.
TEST(FindLargeFiles, threshold_is_inclusive) {
  test::TempTree tree;
  tree.file("exact.bin", kMb);
  tree.file("short.bin", kMb - 1);
  EXPECT_EQ(large_names_of(large(tree.root(), 1)), std::vector<std::string>{"exact.bin"});
}

TEST(FindLargeFiles, searches_six_levels_and_not_through_links) {
  test::TempTree tree, other;
  // six.bin is the sixth path component below the root and is found, while seven.bin, one level
  // deeper, is not.
  tree.file("a/b/c/d/e/six.bin", 3 * kMb);
  tree.file("a/b/c/d/e/f/seven.bin", 4 * kMb);
  other.file("elsewhere/linked.bin", 5 * kMb);
  // Neither the folder link nor the file link is followed. Otherwise linked.bin, at 5 MB, would
  // pass the 1 MB threshold and appear in the result.
  tree.symlink(other.path("elsewhere"), "a/link");
  tree.symlink(other.path("elsewhere/linked.bin"), "a/file_link");
#ifdef _WIN32
  // Where the link could not be made, the test is skipped instead of passing without testing
  // anything.
  if (!tree.exists("a/link")) {
    GTEST_SKIP() << "no symbolic link could be made here (Wine makes none)";
  }
#endif
  const auto found = large(tree.root(), 1);
  EXPECT_EQ(large_names_of(found), std::vector<std::string>{"six.bin"});
}

TEST(FindLargeFiles, fills_every_field_of_a_file) {
  test::TempTree tree;
  tree.file("dir/MOVIE.MKV", 2 * kMb);
  // The accessed time is 100 seconds after the modified time, which is why the expected times
  // below differ by 1 minute 40 seconds (22:13:20 to 22:15:00).
  tree.set_times("dir/MOVIE.MKV", 1700000000, 1700000100);
  const auto found = large(tree.path("dir"), 1);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].path, tree.path("dir/MOVIE.MKV"));
  EXPECT_EQ(found[0].name, "MOVIE.MKV");
  EXPECT_EQ(found[0].size, 2 * kMb);
  EXPECT_EQ(found[0].modified, "2023-11-14T22:13:20");
  EXPECT_EQ(found[0].accessed, "2023-11-14T22:15:00");
  EXPECT_EQ(found[0].ext, "mkv");
  EXPECT_FALSE(found[0].is_dir);
}

// A file path given as the folder yields that file alone, still held to the threshold (2 MB < 3 MB
// gives nothing). A missing path gives an ok, empty result, not an error.
TEST(FindLargeFiles, a_file_named_as_the_folder_is_its_own_result) {
  test::TempTree tree;
  tree.file("big.iso", 2 * kMb);
  EXPECT_EQ(large_names_of(large(tree.path("big.iso"), 1)), std::vector<std::string>{"big.iso"});
  EXPECT_TRUE(large(tree.path("big.iso"), 3).empty());
  EXPECT_TRUE(large(tree.path("missing"), 0).empty());
}

TEST(FindLargeFiles, keeps_the_largest_100_of_the_first_200_met) {
  test::TempTree tree;
  // 250 files hold sizes 0 to 249 bytes, so with a threshold of 0 each is a candidate. The
  // expected list takes the first 200 in listing order, skips the folder, sorts them largest first
  // through reverse iterators and keeps 100.
  for (int i = 0; i < 250; ++i) {
    tree.file("d/f" + std::to_string(i), static_cast<std::uint64_t>(i));
  }
  tree.dir("d/sub"); // a folder never appears, even with a threshold of 0
  std::vector<std::uint64_t> first_200;
  for (const std::string& name : large_listing_order(tree.path("d"))) {
    if (name != "sub" && first_200.size() < 200) {
      first_200.push_back(std::stoull(name.substr(1)));
    }
  }
  std::sort(first_200.rbegin(), first_200.rend());
  first_200.resize(100);

  const auto found = large(tree.path("d"), 0);
  std::vector<std::uint64_t> sizes;
  for (const auto& f : found) {
    sizes.push_back(f.size);
  }
  EXPECT_EQ(sizes, first_200);
}

// Forty equal files: more than an unstable sort leaves in place (it only insertion-sorts runs
// of up to 16), so a sort that loses the walk order shows here.
TEST(FindLargeFiles, equal_sizes_keep_walk_order) {
  test::TempTree tree;
  for (int i = 0; i < 40; ++i) {
    tree.file("d/same" + std::to_string(i), kMb);
  }
  tree.file("d/bigger", 2 * kMb);
  std::vector<std::string> expected = large_listing_order(tree.path("d"));
  expected.erase(std::find(expected.begin(), expected.end(), "bigger"));
  // The 2 MB file leads the result, and the forty 1 MB files follow in their listing order, which
  // only a stable sort by size keeps.
  expected.insert(expected.begin(), "bigger");
  EXPECT_EQ(large_names_of(large(tree.path("d"), 1)), expected);
}

TEST(FindLargeFiles, threshold_beyond_64_bits_finds_nothing_rather_than_wrapping) {
  test::TempTree tree;
  tree.file("f.bin", 10);
  // 2^44 MB times kMb goes beyond 64 bits. A product that wrapped to a small number would let the
  // 10-byte f.bin through, so an empty result shows the threshold did not wrap.
  EXPECT_TRUE(large(tree.root(), std::uint64_t{1} << 44).empty());
}

struct ExtCase {
  const char* label;
  const char* name;
  const char* ext;
};

class Extension : public testing::TestWithParam<ExtCase> {};

TEST_P(Extension, is_the_lower_cased_text_after_the_last_dot) {
  EXPECT_EQ(core::extension_of(GetParam().name), GetParam().ext);
}

// Only the text after the last dot counts, and a dot at position 0 or at the end gives "":
// ".gitignore" and "name." give nothing, yet "..cfg" gives "cfg". Lower-casing uses full Unicode
// mappings: a final sigma becomes ς, İ becomes i plus U+0307, and an invalid byte becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Table, Extension,
    testing::Values(ExtCase{"upper_case", "MOVIE.MKV", "mkv"},
                    ExtCase{"last_dot_wins", "archive.tar.gz", "gz"},
                    ExtCase{"leading_dot_only", ".gitignore", ""}, ExtCase{"no_dot", "README", ""},
                    ExtCase{"trailing_dot", "name.", ""},
                    ExtCase{"two_leading_dots", "..cfg", "cfg"},
                    ExtCase{"hidden_with_ext", ".config.JSON", "json"},
                    ExtCase{"greek_final_sigma", "x.\xCE\xA3\xCE\x91\xCE\xA3", // ΣΑΣ
                            "\xCF\x83\xCE\xB1\xCF\x82"},                       // σας
                    ExtCase{"dotted_capital_i_full_mapping", "x.\xC4\xB0",     // İ
                            "i\xCC\x87"},                                      // i + U+0307
                    ExtCase{"not_utf8_becomes_replacement", "x.A\xFF", "a\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace cindral
