// Asking a built explore index: finding paths, naming entries, dropping a removed entry's sizes
// from its ancestors, and the groups files and folders are coloured by.
#include "core/explore_index.hpp"
#include "core/path_text.hpp"
#include "support/temp_tree.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cindral {
namespace {

namespace fs = std::filesystem;
using core::EntryId;
using core::ExploreIndex;
using core::IndexMark;
using core::TypeGroup;

// Tests build indexes over small temporary trees through build_explore_index, which fails the test
// on a build error but returns an empty index so the remaining checks still run.
// ExploreIndexFixture lays out four files at several depths, and its id helper turns a path
// relative to the tree into an EntryId. The tests check lookups by path and name, then remove
// entries and compare ancestor size, disk and item totals against values read before the removal.
// The last tests check the type group each file and folder is coloured by, including hard-linked
// files and cache folders.
ExploreIndex build_explore_index(const std::string& root) {
  core::IndexProgress progress;
  auto built = core::build_index(root, {}, progress);
  EXPECT_TRUE(built.ok());
  return built.ok() ? std::move(built).value() : ExploreIndex();
}

struct ExploreIndexFixture {
  test::TempTree tree;
  ExploreIndex index;
  ExploreIndexFixture() {
    tree.file("a/b/c/deep.txt", 4000);
    tree.file("a/b/other.txt", 300);
    tree.file("a/side.bin", 20);
    tree.file("annex/x.bin", 1);
    // The index is built only after every file exists, so it sees the whole layout.
    index = build_explore_index(tree.root());
  }
  // A miss fails the expectation and returns 0, so the test records the failure and carries on
  // instead of crashing on an empty optional.
  EntryId id(const std::string& rel) const {
    const auto found = index.find(tree.path(rel));
    EXPECT_TRUE(found.has_value()) << rel;
    return found.value_or(0);
  }
};

TEST(ExploreIndex, every_entry_is_found_again_by_its_own_path) {
  ExploreIndexFixture f;
  // Nine entries: the root, the folders a, a/b, a/b/c and annex, and the four files.
  ASSERT_EQ(f.index.size(), 9U);
  EXPECT_EQ(f.index.path(f.index.root()), f.tree.root());
  // The root's name is the whole root path as given, not just its last component.
  EXPECT_EQ(f.index.name(f.index.root()), f.tree.root());
  // Ids run densely from 0 to size() - 1, so walking that range visits every entry.
  for (EntryId id = 0; id < f.index.size(); ++id) {
    EXPECT_EQ(f.index.find(f.index.path(id)), id) << f.index.path(id);
  }
  EXPECT_EQ(f.index.name(f.id("a/b/c/deep.txt")), "deep.txt");
}

TEST(ExploreIndex, paths_outside_the_index_are_not_found) {
  ExploreIndexFixture f;
  const std::string root = f.tree.root();
  // In order: a sibling that only shares the root as a prefix, a path never created, a name under
  // a file, a path above the root, the empty string, and the root with one character cut off.
  const std::vector<std::string> outside = {
      root + "x", f.tree.path("a/missing"),       f.tree.path("a/side.bin/under"), "/",
      "",         root.substr(0, root.size() - 1)};
  for (const std::string& path : outside) {
    EXPECT_FALSE(f.index.find(path).has_value()) << path;
  }
  // One trailing separator is accepted, even after a file's name.
  EXPECT_EQ(f.index.find(root + core::kSeparator), f.index.root());
  EXPECT_EQ(f.index.find(f.tree.path("a/b/c/deep.txt") + core::kSeparator), f.id("a/b/c/deep.txt"));
}

TEST(ExploreIndex, paths_are_found_written_with_any_separator_the_system_takes) {
  ExploreIndexFixture f;
  const EntryId deep = f.id("a/b/c/deep.txt");
  EXPECT_EQ(f.index.path(deep), f.tree.path("a/b/c/deep.txt"));
  // The doubled separator between b and c must collapse. The second check shows that a name
  // existing elsewhere (b under a) is not found under annex.
  for (const char sep : core::kSeparators) {
    const std::string path =
        f.tree.root() + sep + "a" + sep + "b" + sep + sep + "c" + sep + "deep.txt";
    EXPECT_EQ(f.index.find(path), deep) << path;
    EXPECT_FALSE(f.index.find(f.tree.root() + sep + "annex" + sep + "b").has_value()) << sep;
  }
}

TEST(ExploreIndex, a_root_ending_in_a_separator_joins_names_with_one) {
  test::TempTree tree;
  tree.file("sub/x.txt", 1);
  // The root is given with a trailing separator, which must not double up when child names are
  // joined onto it.
  const std::string root = tree.root() + core::kSeparator;
  const ExploreIndex index = build_explore_index(root);
  const auto x = index.find(tree.path("sub/x.txt"));
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(index.path(*x), tree.path("sub/x.txt"));
  EXPECT_EQ(index.find(root), index.root());
  EXPECT_FALSE(index.find(tree.root()).has_value()) << "the root is written as it was given";
}

TEST(ExploreIndex, removing_an_entry_drops_its_sizes_from_every_ancestor_once) {
  ExploreIndexFixture f;
  const EntryId c = f.id("a/b/c");
  const EntryId deep_id = f.id("a/b/c/deep.txt");
  // Folder c's totals are taken before removal. Each ancestor must lose exactly these, with no
  // double count.
  const std::uint64_t gone = f.index.entry(c).size;
  const std::uint64_t gone_disk = f.index.entry(c).disk;
  struct Before {
    EntryId id;
    std::uint64_t size, disk;
    std::uint32_t items;
  };
  std::vector<Before> ancestors;
  // Ancestors are recorded from nearest to farthest, ending with the root, named by the empty
  // path.
  for (const std::string rel : {"a/b", "a", ""}) {
    const EntryId id = rel.empty() ? f.index.root() : f.id(rel);
    ancestors.push_back(
        {id, f.index.entry(id).size, f.index.entry(id).disk, f.index.folder(id).items});
  }
  const std::uint64_t annex = f.index.entry(f.id("annex")).size;

  f.index.remove(c);
  f.index.remove(c); // a second report of the same move changes nothing
  // deep.txt lies under the already removed c and the root cannot be removed, so neither call may
  // change any total.
  f.index.remove(deep_id);
  f.index.remove(f.index.root());
  for (const Before& before : ancestors) {
    EXPECT_EQ(f.index.entry(before.id).size, before.size - gone) << f.index.path(before.id);
    EXPECT_EQ(f.index.entry(before.id).disk, before.disk - gone_disk);
    EXPECT_EQ(f.index.folder(before.id).items, before.items - 2) << "the folder and its file";
  }
  // The removed entry stays in the index, marked, but lookups by path no longer reach it or
  // anything under it.
  EXPECT_EQ(f.index.entry(c).mark, IndexMark::Removed);
  EXPECT_FALSE(f.index.find(f.tree.path("a/b/c")).has_value());
  EXPECT_FALSE(f.index.find(f.tree.path("a/b/c/deep.txt")).has_value());
  EXPECT_EQ(f.index.entry(f.id("annex")).size, annex) << "no sibling changes";
}

TEST(ExploreIndex, removing_below_a_removed_folder_or_the_root_changes_nothing) {
  ExploreIndexFixture f;
  const EntryId deep = f.id("a/b/c/deep.txt");
  // Removing a/b already takes deep.txt's bytes off the root, so root_size is read only
  // afterwards.
  f.index.remove(f.id("a/b"));
  const std::uint64_t root_size = f.index.entry(f.index.root()).size;
  f.index.remove(deep);
  f.index.remove(f.index.root());
  EXPECT_EQ(f.index.entry(f.index.root()).size, root_size);
  // The root keeps its None mark after the ignored removal.
  EXPECT_EQ(f.index.entry(f.index.root()).mark, IndexMark::None);
}

// Trashing one name of a hard-linked file frees nothing while another name stays: the bytes
// move to the surviving name first by path, whichever name carried them before.
TEST(ExploreIndex, removing_the_name_that_carried_a_hard_linked_file_moves_its_bytes_to_another) {
  struct Case {
    const char* removed;
    const char* carrier_after;
    bool frees_folder_a; // the root drops by the folder a's own size, not the file's
  };
  // Removing the carrier a/linked hands the bytes to b/linked, first by path of the remaining
  // names. Removing folder a does the same and also drops a's own size. Removing b/linked, which
  // never carried, leaves a/linked as carrier.
  const Case cases[] = {
      {"a/linked", "b/linked", false}, {"a", "b/linked", true}, {"b/linked", "a/linked", false}};
  for (const Case& c : cases) {
    test::TempTree tree;
    tree.file("a/linked", 30000);
    tree.dir("b");
    tree.dir("c");
    fs::create_hard_link(tree.path("a/linked"), tree.path("b/linked"));
    fs::create_hard_link(tree.path("a/linked"), tree.path("c/linked"));
    ExploreIndex index = build_explore_index(tree.root());
    const auto id = [&](const char* rel) { return *index.find(tree.path(rel)); };
    // Before any removal the name first by path, a/linked, carries the bytes.
    ASSERT_FALSE(index.entry(id("a/linked")).counted_elsewhere);
    const std::uint64_t root_before = index.entry(index.root()).size;
    // Folder a's size with the file's 30000 bytes taken out, the only amount the root may lose.
    const std::uint64_t a_alone = index.entry(id("a")).size - 30000;

    index.remove(id(c.removed));
    std::size_t carriers = 0;
    for (const char* name : {"a/linked", "b/linked", "c/linked"}) {
      const auto found = index.find(tree.path(name));
      // Counts the names still found that carry the bytes. Exactly one must remain.
      carriers += found && !index.entry(*found).counted_elsewhere ? 1 : 0;
    }
    EXPECT_EQ(carriers, 1U) << c.removed;
    EXPECT_FALSE(index.entry(id(c.carrier_after)).counted_elsewhere) << c.removed;
    EXPECT_EQ(index.entry(index.root()).size, root_before - (c.frees_folder_a ? a_alone : 0))
        << c.removed;
  }
}

TEST(ExploreIndex, file_groups_come_from_the_extension_in_any_case) {
  // Matching ignores case and uses only the last extension: gz decides backup.tar.gz, and
  // a.mp3.unknown is Other. A leading-dot name, a trailing dot and an unrecognised extension all
  // give Other.
  const std::pair<const char*, TypeGroup> cases[] = {
      {"film.MKV", TypeGroup::Media},
      {"photo.jpeg", TypeGroup::Media},
      {"report.pdf", TypeGroup::Documents},
      {"backup.tar.gz", TypeGroup::Archives},
      {"setup.AppImage", TypeGroup::Applications},
      {"pkg.deb", TypeGroup::Applications},
      {"download.part", TypeGroup::Cache},
      {"README", TypeGroup::Other},
      {".mp3", TypeGroup::Other},
      {"name.", TypeGroup::Other},
      {"x.averyveryverylongextension", TypeGroup::Other},
      {"a.mp3.unknown", TypeGroup::Other},
  };
  for (const auto& [name, group] : cases) {
    EXPECT_EQ(core::type_group_of(name), group) << name;
  }
}

// mixed holds 90000 bytes in one mp4 against 20 × 1000 in notes, so bytes decide rather than file
// count. papers gets Documents from the 5000-byte pdf nested in deeper, which outweighs the
// 4000-byte zip. The root follows the largest share, Media. An empty folder has no bytes and falls
// to Other.
TEST(ExploreIndex, a_folder_takes_the_group_holding_most_of_its_bytes) {
  test::TempTree tree;
  tree.file("mixed/film.mp4", 90000);
  for (int i = 0; i < 20; ++i) {
    tree.file("mixed/note" + std::to_string(i) + ".txt", 1000); // more files, fewer bytes
  }
  tree.file("papers/deeper/a.pdf", 5000);
  tree.file("papers/b.zip", 4000);
  tree.file("unknown/blob", 100);
  tree.dir("empty");
  const ExploreIndex index = build_explore_index(tree.root());
  const std::pair<const char*, TypeGroup> cases[] = {{"mixed", TypeGroup::Media},
                                                     {"papers", TypeGroup::Documents},
                                                     {"papers/deeper", TypeGroup::Documents},
                                                     {"unknown", TypeGroup::Other},
                                                     {"empty", TypeGroup::Other}};
  for (const auto& [rel, group] : cases) {
    EXPECT_EQ(index.entry(*index.find(tree.path(rel))).group, group) << rel;
  }
  EXPECT_EQ(index.entry(index.root()).group, TypeGroup::Media);
}

// The folder names .cache and Cache both mark everything below them as Cache, whatever the case of
// the name. cached does not match.
TEST(ExploreIndex, files_below_a_cache_folder_are_cache_whatever_their_extension) {
  test::TempTree tree;
  tree.file(".cache/thumbnails/large/a.png", 8000);
  tree.file("app/Cache/data_1", 3000);
  tree.file("Pictures/a.png", 8000);
  tree.file("cached/b.png", 10); // "cached" is not a cache folder's name
  const ExploreIndex index = build_explore_index(tree.root());
  const std::pair<const char*, TypeGroup> cases[] = {
      {".cache/thumbnails/large/a.png", TypeGroup::Cache},
      {".cache", TypeGroup::Cache},
      {"app/Cache/data_1", TypeGroup::Cache},
      {"Pictures/a.png", TypeGroup::Media},
      {"cached/b.png", TypeGroup::Media},
  };
  for (const auto& [rel, group] : cases) {
    EXPECT_EQ(index.entry(*index.find(tree.path(rel))).group, group) << rel;
  }
  // The root's own name counts too: an index rooted at .cache, written with or without a trailing
  // separator, still classes its files as Cache.
  for (const std::string& root : {tree.path(".cache"), tree.path(".cache") + core::kSeparator}) {
    const ExploreIndex inside = build_explore_index(root);
    const auto png = inside.find(tree.path(".cache/thumbnails/large/a.png"));
    ASSERT_TRUE(png.has_value()) << root;
    EXPECT_EQ(inside.entry(*png).group, TypeGroup::Cache) << "exploring the cache folder itself";
  }
}

TEST(ExploreIndex, an_index_never_built_is_empty) {
  // A default-constructed index holds no entries, so every lookup misses, even the root path "/".
  const ExploreIndex index;
  EXPECT_EQ(index.size(), 0U);
  EXPECT_FALSE(index.find("/").has_value());
}

} // namespace
} // namespace cindral
