// The explore index built on Windows from real trees: sizes, counts and totals, hard links
// counted once, links and excluded folders shown but never entered, a stopped build, the failures
// of a root that cannot be read, and several threads with few handles giving the one-thread tree.
#include "core/excluded_folders.hpp"
#include "core/explore_index.hpp"
#include "core/windows/wide_text.hpp"
#include "support/temp_tree.hpp"
#include "windows/support/host_link.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <windows.h>

namespace cindral {
namespace {

using core::EntryId;
using core::ExploreIndex;
using core::IndexKind;
using core::IndexMark;

// Builds with a fresh progress record. On failure it records the error text and returns an empty
// index, so the test goes on and later lookups fail visibly instead of crashing.
ExploreIndex build_windows_index(const std::string& root,
                                 const core::IndexBuildOptions& options = {}) {
  core::IndexProgress progress;
  auto built = core::build_index(root, options, progress);
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error().text);
  return built.ok() ? std::move(built).value() : ExploreIndex();
}

// The index joins names below its root with '/'.
EntryId id_of(const ExploreIndex& index, const std::string& rel) {
  // An empty relative path names the root itself. A missing path is reported and yields id 0, the
  // root's id in these tests, so later checks still run.
  const auto found = index.find(rel.empty() ? index.root_path() : index.root_path() + "/" + rel);
  EXPECT_TRUE(found.has_value()) << rel;
  return found.value_or(0);
}

TEST(IndexBuildWindows, sizes_counts_and_totals_add_up_from_the_files) {
  test::TempTree tree;
  tree.file("a/b/c/deep.txt", 4000);
  tree.file("a/b/other.txt", 300);
  tree.file("a/side.bin", 20);
  tree.file("annex/x.mp4", 5'000'000);
  tree.dir("empty");
  tree.set_times("a/side.bin", 1'600'000'000, 1'600'000'000);
  core::IndexProgress progress;
  auto built = core::build_index(tree.root(), {}, progress);
  ASSERT_TRUE(built.ok());
  const ExploreIndex& index = built.value();

  EXPECT_TRUE(index.complete());
  // Ten entries: the root, a, a/b, a/b/c, deep.txt, other.txt, side.bin, annex, x.mp4 and empty.
  ASSERT_EQ(index.size(), 10U);
  EXPECT_EQ(progress.entries.load(), 10U);
  // A finished build leaves no folder waiting in the queue.
  EXPECT_EQ(progress.folders_queued.load(), 0U);
  const struct {
    const char* rel;
    IndexKind kind;
    std::uint64_t size;
    // Items counts every entry below a folder, not only its children: a holds b, c, deep.txt,
    // other.txt and side.bin, so 5, and the root holds all 9.
    std::uint32_t items; // folders only
  } cases[] = {
      {"", IndexKind::Folder, 5'004'320, 9},        {"a", IndexKind::Folder, 4320, 5},
      {"a/b", IndexKind::Folder, 4300, 3},          {"a/b/c", IndexKind::Folder, 4000, 1},
      {"a/b/c/deep.txt", IndexKind::File, 4000, 0}, {"annex/x.mp4", IndexKind::File, 5'000'000, 0},
      {"empty", IndexKind::Folder, 0, 0},
  };
  for (const auto& c : cases) {
    const EntryId id = id_of(index, c.rel);
    EXPECT_EQ(index.entry(id).kind, c.kind) << c.rel;
    EXPECT_EQ(index.entry(id).size, c.size) << c.rel;
    EXPECT_EQ(index.entry(id).mark, IndexMark::None) << c.rel;
    if (c.kind == IndexKind::Folder) {
      EXPECT_EQ(index.folder(id).items, c.items) << c.rel;
    }
  }
  // The root's disk use must equal the sum over its three direct children, since no file sits at
  // the top level.
  std::uint64_t disk_of_children = 0;
  for (const char* rel : {"a", "annex", "empty"}) {
    disk_of_children += index.entry(id_of(index, rel)).disk;
  }
  EXPECT_EQ(index.entry(index.root()).disk, disk_of_children);
  EXPECT_EQ(index.entry(id_of(index, "a/side.bin")).modified, 1'600'000'000);
  // The folder takes the group of the only file in it, an .mp4.
  EXPECT_EQ(index.entry(id_of(index, "annex")).group, core::TypeGroup::Media);
  // The byte counter matches the root's size: 4000 + 300 + 20 + 5,000,000 = 5,004,320.
  EXPECT_EQ(progress.bytes.load(), 5'004'320U);
}

TEST(IndexBuildWindows, a_hard_linked_file_is_counted_at_one_name) {
  test::TempTree tree;
  tree.file("a/linked", 30000);
  tree.file("c/single", 7);
  tree.dir("b");
  // Makes b/linked a second name for a/linked's 30,000 bytes, so the build must count them at one
  // name only.
  ASSERT_NE(CreateHardLinkW(core::long_path(tree.path("b/linked")).c_str(),
                            core::long_path(tree.path("a/linked")).c_str(), nullptr),
            0);
  const ExploreIndex index = build_windows_index(tree.root());
  EXPECT_FALSE(index.entry(id_of(index, "a/linked")).counted_elsewhere) << "first by path";
  EXPECT_TRUE(index.entry(id_of(index, "b/linked")).counted_elsewhere);
  EXPECT_FALSE(index.entry(id_of(index, "c/single")).counted_elsewhere);
  // 30,000 for the linked file counted once plus 7 for single gives 30,007, and b, holding only
  // the second name, adds nothing.
  EXPECT_EQ(index.entry(index.root()).size, 30007U);
  EXPECT_EQ(index.entry(id_of(index, "b")).size, 0U);
  // The listing tells no number of links: the names found in the index stand for it.
  for (const char* rel : {"a/linked", "b/linked"}) {
    const auto linked = index.linked_file(id_of(index, rel));
    ASSERT_TRUE(linked.has_value()) << rel;
    EXPECT_EQ(linked->links, 2U) << rel;
  }
  EXPECT_FALSE(index.linked_file(id_of(index, "c/single")).has_value());
}

TEST(IndexBuildWindows, an_excluded_folder_is_shown_but_never_entered) {
  test::TempTree tree;
  tree.file("keep/a.txt", 10);
  tree.file("skip/inner/b.txt", 500);
  core::IndexBuildOptions options;
  // The folder is passed by its identity, as the excluded list turns it into one.
  options.excluded = core::ExcludedFolders({tree.path("skip")}).identities();
  ASSERT_EQ(options.excluded.size(), 1U);
  const ExploreIndex index = build_windows_index(tree.root(), options);
  EXPECT_EQ(index.entry(id_of(index, "skip")).mark, IndexMark::Excluded);
  EXPECT_FALSE(index.find(index.root_path() + "/skip/inner").has_value());
  // Only keep/a.txt is counted; the 500 bytes inside the excluded folder are never read.
  EXPECT_EQ(index.entry(index.root()).size, 10U);
  EXPECT_TRUE(index.complete());
}

TEST(IndexBuildWindows, a_link_to_a_folder_is_reported_and_never_entered) {
  test::TempTree tree;
  tree.file("outside/big.bin", 90000);
  tree.file("inside/a.txt", 5);
  // The test cannot go on without a folder link, so it is skipped, not failed.
  if (!test::make_host_folder_link(tree.path("outside"), tree.path("inside/link"))) {
    GTEST_SKIP() << "no folder link can be made here (Windows programs under Wine cannot make "
                    "one, and the host's ln was not reached)";
  }
  const ExploreIndex index = build_windows_index(tree.path("inside"));
  const EntryId link = id_of(index, "link");
  EXPECT_EQ(index.entry(link).kind, IndexKind::Symlink);
  EXPECT_EQ(index.entry(index.root()).size, 5U) << "the target's bytes are not counted";
  // The root, a.txt and the link itself; nothing from outside is entered.
  EXPECT_EQ(index.size(), 3U);
}

TEST(IndexBuildWindows, a_folder_that_cannot_be_opened_is_recorded_with_its_error) {
  test::TempTree tree;
  tree.file("open/a.txt", 10);
  tree.file("locked/inner/b.txt", 500);
  // Held without sharing, the folder cannot be opened again until it is let go.
  const HANDLE hold = CreateFileW(core::long_path(tree.path("locked")).c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  const ExploreIndex index = build_windows_index(tree.root());
  // Let go right after the build so the folder can be opened again and the tree removed at the
  // end.
  CloseHandle(hold);
  const EntryId locked = id_of(index, "locked");
  EXPECT_EQ(index.entry(locked).kind, IndexKind::Folder);
  EXPECT_EQ(index.entry(locked).mark, IndexMark::Unreadable);
  EXPECT_NE(index.entry(locked).error, 0);
  EXPECT_FALSE(index.find(index.root_path() + "/locked/inner").has_value());
  EXPECT_EQ(index.entry(index.root()).size, 10U);
  // Only the open folder's 10 bytes are counted, and the build still counts as complete.
  EXPECT_TRUE(index.complete()) << "an unreadable folder was read as far as it can be";
}

TEST(IndexBuildWindows, a_cache_folder_makes_its_files_cache) {
  test::TempTree tree;
  tree.file("app/Cache/data.png", 3000);
  tree.file("Pictures/a.png", 8000);
  const ExploreIndex index = build_windows_index(tree.root());
  EXPECT_EQ(index.entry(id_of(index, "app/Cache/data.png")).group, core::TypeGroup::Cache);
  EXPECT_EQ(index.entry(id_of(index, "Pictures/a.png")).group, core::TypeGroup::Media);
  // A build rooted at the Cache folder itself still marks its files as cache, so the folder's own
  // name counts and not only names below the root.
  const ExploreIndex inside = build_windows_index(tree.path("app/Cache"));
  EXPECT_EQ(inside.entry(id_of(inside, "data.png")).group, core::TypeGroup::Cache);
}

TEST(IndexBuildWindows, a_stopped_build_keeps_what_it_read_and_marks_the_rest_not_read) {
  test::TempTree tree;
  tree.file("a/deep/x.txt", 100);
  tree.file("top.txt", 7);
  core::IndexProgress progress;
  // Set before the build starts: the root's own listing is still read, top.txt counted, but folder
  // a is recorded and never entered.
  progress.stop = true;
  auto built = core::build_index(tree.root(), {}, progress);
  ASSERT_TRUE(built.ok());
  const ExploreIndex& index = built.value();
  EXPECT_FALSE(index.complete());
  EXPECT_EQ(index.entry(id_of(index, "a")).mark, IndexMark::NotRead);
  EXPECT_EQ(index.entry(index.root()).size, 7U);
}

TEST(IndexBuildWindows, a_root_that_is_missing_or_no_folder_fails_with_its_reason) {
  test::TempTree tree;
  tree.file("file.txt", 3);
  const struct {
    std::string root;
    const char* reason;
  } cases[] = {{tree.path("missing"), "(os error 2)"}, {tree.path("file.txt"), "(os error 20)"}};
  for (const auto& c : cases) {
    core::IndexProgress progress;
    const auto built = core::build_index(c.root, {}, progress);
    ASSERT_FALSE(built.ok()) << c.root;
    EXPECT_NE(built.error().text.find(c.reason), std::string::npos) << built.error().text;
  }
}

// What a build says of every path, to compare builds as wholes.
using Facts = std::tuple<std::uint64_t, std::uint64_t, IndexKind, IndexMark, std::uint32_t, bool,
                         core::TypeGroup>;
std::map<std::string, Facts> facts_of(const ExploreIndex& index) {
  std::map<std::string, Facts> facts;
  // Entry ids run densely from 0 to size() - 1, so this visits every entry. Folders add their item
  // count and other kinds add 0.
  for (EntryId id = 0; id < index.size(); ++id) {
    const auto& e = index.entry(id);
    const std::uint32_t items = e.kind == IndexKind::Folder ? index.folder(id).items : 0;
    facts[index.path(id)] = {e.size, e.disk, e.kind, e.mark, items, e.counted_elsewhere, e.group};
  }
  return facts;
}

// Deeper than a worker's share of handles, with folders beside the way down for other threads
// to take and hard links across them: folders are parked and taken up again through their
// parents, and handed over to be reached again from the root.
TEST(IndexBuildWindows, several_threads_with_few_handles_give_exactly_the_one_thread_tree) {
  // Each of 24 levels holds a file, a side folder with one file, and the next d, far deeper than
  // the handle limits tried below.
  test::TempTree tree;
  std::string rel = "d";
  for (int level = 0; level < 24; ++level) {
    // Every third level gets a .jpg and the others a .txt, so type groups vary along the way down.
    tree.file(rel + "/f" + std::to_string(level) + (level % 3 == 0 ? ".jpg" : ".txt"),
              static_cast<std::uint64_t>(100 + level));
    tree.file(rel + "/side/s" + std::to_string(level), static_cast<std::uint64_t>(level));
    rel += "/d";
  }
  // A second name, three levels down in a side folder, for the top file f0.jpg, so different
  // threads may meet the two names in either order.
  ASSERT_NE(CreateHardLinkW(core::long_path(tree.path("d/d/d/side/again")).c_str(),
                            core::long_path(tree.path("d/f0.jpg")).c_str(), nullptr),
            0);
  core::IndexBuildOptions alone;
  alone.threads = 1;
  const auto one_thread = facts_of(build_windows_index(tree.root(), alone));
  // 24 levels times 4 entries (d, f, side, s), plus the root and the extra hard-link name: 98.
  ASSERT_EQ(one_thread.size(), 24U * 4 + 2);
  const struct {
    unsigned threads;
    std::size_t max_open;
  } cases[] = {{1, 2}, {2, 9}, {3, 12}, {4, 64}};
  for (const auto& c : cases) {
    core::IndexBuildOptions options;
    options.threads = c.threads;
    options.max_open_folders = c.max_open;
    // Compares whole maps: every path, size, disk use, kind, mark, item count, link flag and group
    // must match the one-thread build.
    EXPECT_TRUE(facts_of(build_windows_index(tree.root(), options)) == one_thread)
        << c.threads << " threads, " << c.max_open << " handles";
  }
  const auto& [size, disk, kind, mark, items, elsewhere, group] = one_thread.at(tree.root());
  // f files give 24 × 100 plus 0 + 1 + … + 23 = 276, s files give another 276, and the second
  // hard-link name adds nothing: 2,952.
  EXPECT_EQ(size, 24U * 100 + 23 * 24 / 2 + 23 * 24 / 2) << "the second name is counted once";
  // Every entry but the root itself: 97.
  EXPECT_EQ(items, 24U * 4 + 1);
}

} // namespace
} // namespace cindral
