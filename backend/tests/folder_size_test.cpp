// The folder-size walk: depth limits, what counts as a file, links, and paths that are not folders.
#include "core/folder_size.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace cindral {
namespace {

struct SizeCase {
  const char* name;
  const char* start; // relative to the fixture
  std::uint64_t depth;
  std::uint64_t bytes, files;
};

class FolderSize : public testing::TestWithParam<SizeCase> {
protected:
  // Files of 1, 10, 100, 1000 bytes at depths 1 to 4, links and a FIFO.
  void SetUp() override {
    tree.file("m/d1.bin", 1);
    tree.file("m/a/d2.bin", 10);
    tree.file("m/a/b/d3.bin", 100);
    tree.file("m/a/b/c/d4.bin", 1000);
    tree.file("outside/x.bin", 5000);
    tree.symlink(tree.path("outside"), "m/link_to_outside");
    tree.symlink("..", "m/a/loop");
    tree.symlink(tree.path("m"), "link_to_m");
    tree.symlink(tree.path("outside/x.bin"), "link_to_file");
#ifdef _WIN32
    tree.file("m/a/pipe", 0); // no FIFOs there: an empty file, which is what one counts as
#else
    ::mkfifo(tree.path("m/a/pipe").c_str(), 0600);
#endif
  }
  test::TempTree tree;
};

TEST_P(FolderSize, measures_what_lies_within_the_depth) {
  const SizeCase& c = GetParam();
#ifdef _WIN32
  if (std::string_view(c.start).starts_with("link_to") && !tree.exists(c.start)) {
    GTEST_SKIP() << "no symbolic link could be made here (Wine makes none)";
  }
#endif
  const core::FolderSize size = core::folder_size(tree.path(c.start), c.depth);
  EXPECT_EQ(size.bytes, c.bytes);
  EXPECT_EQ(size.files, c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderSize,
    testing::Values(SizeCase{"depth0_folder_is_empty", "m", 0, 0, 0},
                    SizeCase{"depth1", "m", 1, 1, 1},
                    SizeCase{"depth2_fifo_counts_as_an_empty_file", "m", 2, 11, 3},
                    SizeCase{"depth3", "m", 3, 111, 4}, SizeCase{"depth4", "m", 4, 1111, 5},
                    SizeCase{"depth8_links_not_followed", "m", 8, 1111, 5},
                    SizeCase{"start_link_followed", "link_to_m", 8, 1111, 5},
                    SizeCase{"file_measures_itself", "m/a/b/d3.bin", 0, 100, 1},
                    SizeCase{"link_to_file_measures_the_file", "link_to_file", 2, 5000, 1},
                    SizeCase{"missing_is_empty", "nope", 3, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace cindral
