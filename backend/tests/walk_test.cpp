// The tree walk on real temporary trees: order, depth, links, mount points, early stop, entries
// that vanish or cannot be read, and trees deeper than the descriptors it may hold.
#include "core/walk.hpp"
#include "support/temp_tree.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cindral {
namespace {

namespace fs = std::filesystem;
using core::EntryKind;
using core::WalkControl;
using core::WalkEntry;
using core::WalkOptions;

// One reported entry, with its path copied into an owned string so it can be checked after walk
// has returned.
struct Seen {
  std::string path;
  std::uint64_t depth;
  EntryKind kind;
  bool other_file_system;
  std::uint64_t size;
};

// Entries in the order they were reported, together with the stats that walk returned.
struct Walked {
  std::vector<Seen> entries;
  core::WalkStats stats;

  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const Seen& e : entries) {
      out.push_back(e.path);
    }
    return out;
  }
  // Linear search that returns the first entry with exactly this path, or nullptr when the walk
  // never reported it.
  const Seen* find(const std::string& path) const {
    for (const Seen& e : entries) {
      if (e.path == path) {
        return &e;
      }
    }
    return nullptr;
  }
};

// Records every entry and always answers Continue, so what is seen depends only on the options.
Walked walk_all(const std::string& start, WalkOptions options = {}) {
  Walked out;
  out.stats = core::walk(start, options, [&out](const WalkEntry& e) {
    out.entries.push_back({std::string(e.path), e.depth, e.kind, e.other_file_system, e.size});
    return WalkControl::Continue;
  });
  return out;
}

// The order the walk must keep: pre-order, each folder's entries in listing order right after it.
void reference_order(const std::string& dir, std::vector<std::string>& out) {
  // is_directory follows links, so the is_symlink check keeps links to folders from being
  // descended, just as the walk leaves them. The expected order relies on the walk reading each
  // folder in the same order as directory_iterator.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string path = dir + "/" + entry.path().filename().string();
    out.push_back(path);
    if (entry.is_directory() && !entry.is_symlink()) {
      reference_order(path, out);
    }
  }
}

// Folders below the start: a, a/b, a/b/c, empty, z, z/y, z/y/x, z/y/x/w and many, nine in all;
// with the start that makes the ten dirs counted below.
void build_mixed_tree(test::TempTree& tree) {
  tree.file("a/one.bin", 10);
  tree.file("a/b/two.bin", 20);
  tree.file("a/b/c/three.bin", 30);
  tree.file("top.txt", 5);
  tree.dir("empty");
  tree.file("z/y/x/w/deep.bin", 40);
  for (int i = 0; i < 30; ++i) {
    tree.file("many/f" + std::to_string(i), static_cast<std::uint64_t>(i));
  }
}

TEST(Walk, reports_every_entry_in_listing_order_depth_first) {
  test::TempTree tree;
  build_mixed_tree(tree);
  std::vector<std::string> expected;
  reference_order(tree.root(), expected);

  // Run with and without metadata for every entry; the order and the counts must not change
  // between the two.
  for (bool lean : {false, true}) {
    WalkOptions options;
    options.metadata_for_all = !lean;
    const Walked walked = walk_all(tree.root(), options);
    EXPECT_EQ(walked.paths(), expected) << "lean " << lean;
    EXPECT_EQ(walked.stats.skipped, 0U);
    EXPECT_FALSE(walked.stats.stopped);
    EXPECT_EQ(walked.stats.dirs, 10U); // the start and nine folders below it
  }
}

TEST(Walk, depth_and_kind_and_size_of_entries) {
  test::TempTree tree;
  build_mixed_tree(tree);
  const Walked walked = walk_all(tree.root());
  const Seen* three = walked.find(tree.path("a/b/c/three.bin"));
  ASSERT_NE(three, nullptr);
  // The start is depth 0 and each folder adds one, so a is 1 and a/b/c/three.bin is 4.
  EXPECT_EQ(three->depth, 4U);
  EXPECT_EQ(three->kind, EntryKind::File);
  EXPECT_EQ(three->size, 30U);
  const Seen* a = walked.find(tree.path("a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->depth, 1U);
  EXPECT_EQ(a->kind, EntryKind::Directory);
}

struct DepthCase {
  const char* name;
  std::uint64_t max_depth;
  bool include_start;
  std::vector<std::string> expected; // relative paths, "" for the start
};

class WalkDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(WalkDepth, reports_nothing_below_the_limit) {
  test::TempTree tree;
  tree.file("a/b/c/f.bin", 1);
  WalkOptions options;
  options.max_depth = GetParam().max_depth;
  options.include_start = GetParam().include_start;
  std::vector<std::string> expected;
  for (const std::string& rel : GetParam().expected) {
    expected.push_back(tree.path(rel));
  }
  EXPECT_EQ(walk_all(tree.root(), options).paths(), expected);
}

// f.bin lies at depth 4. A limit of 3 still reports a/b/c but does not open it, so f.bin is
// missing; a limit of 0 reports nothing unless the start is included.
INSTANTIATE_TEST_SUITE_P(
    Table, WalkDepth,
    testing::Values(
        DepthCase{"depth0_nothing", 0, false, {}}, DepthCase{"depth0_start_only", 0, true, {""}},
        DepthCase{"depth1", 1, false, {"a"}},
        DepthCase{"depth3_folder_at_limit_not_opened", 3, false, {"a", "a/b", "a/b/c"}},
        DepthCase{"depth4_file_at_limit", 4, true, {"", "a", "a/b", "a/b/c", "a/b/c/f.bin"}},
        DepthCase{"unlimited", UINT64_MAX, false, {"a", "a/b", "a/b/c", "a/b/c/f.bin"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The start link is resolved, but reported paths keep its name; below it, every link is reported
// as a Symlink and never entered, whether it is absolute, points up, points at its own folder or
// dangles.
TEST(Walk, start_that_is_a_link_is_followed_and_links_below_it_are_not) {
  test::TempTree tree;
  tree.file("real/inner/f.bin", 7);
  tree.file("elsewhere/hidden.bin", 9);
  tree.symlink(tree.path("elsewhere"), "real/to_elsewhere");
  tree.symlink("..", "real/inner/loop_up");
  tree.symlink(".", "real/self");
  tree.symlink("missing", "real/dangling");
  tree.symlink(tree.path("real"), "start_link");

  WalkOptions options;
  options.include_start = true;
  const Walked walked = walk_all(tree.path("start_link"), options);
  const std::string base = tree.path("start_link");
  ASSERT_FALSE(walked.entries.empty());
  EXPECT_EQ(walked.entries[0].path, base);
  EXPECT_EQ(walked.entries[0].kind, EntryKind::Directory);
  ASSERT_NE(walked.find(base + "/inner/f.bin"), nullptr);
  for (const char* link : {"/to_elsewhere", "/inner/loop_up", "/self", "/dangling"}) {
    const Seen* seen = walked.find(base + link);
    ASSERT_NE(seen, nullptr) << link;
    EXPECT_EQ(seen->kind, EntryKind::Symlink) << link;
  }
  EXPECT_EQ(walked.find(base + "/to_elsewhere/hidden.bin"), nullptr);
  // Seven entries: the start, inner, inner/f.bin and the four links; hidden.bin behind
  // to_elsewhere is never reached.
  EXPECT_EQ(walked.entries.size(), 7U); // start, inner, f.bin and the four links
}

TEST(Walk, start_that_is_a_file_or_missing) {
  test::TempTree tree;
  tree.file("f.bin", 12);
  WalkOptions options;
  options.include_start = true;
  const Walked file = walk_all(tree.path("f.bin"), options);
  ASSERT_EQ(file.entries.size(), 1U);
  EXPECT_EQ(file.entries[0].kind, EntryKind::File);
  EXPECT_EQ(file.entries[0].size, 12U);
  EXPECT_EQ(file.entries[0].depth, 0U);

  // A start that does not exist reports nothing and counts as one skipped entry.
  const Walked missing = walk_all(tree.path("nope"), options);
  EXPECT_TRUE(missing.entries.empty());
  EXPECT_EQ(missing.stats.skipped, 1U);
}

TEST(Walk, start_with_a_trailing_separator_gets_no_doubled_one) {
  test::TempTree tree;
  tree.file("f.bin", 1);
  EXPECT_EQ(walk_all(tree.root() + "/").paths(), std::vector<std::string>{tree.path("f.bin")});
}

TEST(Walk, stop_ends_the_walk_at_once_and_skip_children_leaves_a_folder_unread) {
  test::TempTree tree;
  build_mixed_tree(tree);
  int calls = 0;
  // Stop on the third call ends the walk: no further callback follows, and stats.entries counts
  // exactly the three reported.
  const auto stats = core::walk(tree.root(), {}, [&calls](const WalkEntry&) {
    return ++calls == 3 ? WalkControl::Stop : WalkControl::Continue;
  });
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(stats.stopped);
  EXPECT_EQ(stats.entries, 3U);

  std::vector<std::string> seen;
  // SkipChildren on a leaves its contents unread while the walk carries on with the siblings of a,
  // such as top.txt.
  core::walk(tree.root(), {}, [&](const WalkEntry& e) {
    seen.emplace_back(e.path);
    return e.name == "a" ? WalkControl::SkipChildren : WalkControl::Continue;
  });
  EXPECT_NE(std::find(seen.begin(), seen.end(), tree.path("a")), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), tree.path("a/one.bin")), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), tree.path("top.txt")), seen.end());
}

TEST(Walk, entries_that_vanish_during_the_walk_are_skipped_silently) {
  test::TempTree tree;
  for (int i = 0; i < 20; ++i) {
    tree.file("d/f" + std::to_string(i), 1);
  }
  int reported = 0;
  // The first report removes all twenty files; the other nineteen names, already listed, vanish
  // before they are reported and are counted as skipped.
  const auto stats = core::walk(tree.path("d"), {}, [&](const WalkEntry&) {
    if (++reported == 1) {
      for (int i = 0; i < 20; ++i) {
        fs::remove(tree.path("d/f" + std::to_string(i)));
      }
    }
    return WalkControl::Continue;
  });
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(stats.skipped, 19U);
}

TEST(Walk, entries_skipped_are_passed_on_with_their_path_and_errno) {
  test::TempTree tree;
  for (int i = 0; i < 5; ++i) {
    tree.file("d/f" + std::to_string(i), 1);
  }
  std::vector<core::OsError> errors;
  WalkOptions options;
  options.on_error = [&errors](const core::OsError& error) { errors.push_back(error); };
  std::string first;
  // Each of the four files that vanish reaches on_error with its own path and ENOENT; the file
  // reported first never does.
  const auto stats = core::walk(tree.path("d"), options, [&](const WalkEntry& e) {
    if (first.empty()) {
      first = std::string(e.path);
      for (int i = 0; i < 5; ++i) {
        fs::remove(tree.path("d/f" + std::to_string(i)));
      }
    }
    return WalkControl::Continue;
  });
  ASSERT_EQ(stats.skipped, 4U);
  ASSERT_EQ(errors.size(), 4U);
  for (const auto& error : errors) {
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.path.rfind(tree.path("d/f"), 0), 0U) << error.path;
    EXPECT_NE(error.path, first);
  }
  errors.clear();
  // A missing start is passed on as one error carrying its path and ENOENT, with the third field
  // left empty.
  const Walked missing = walk_all(tree.path("nothing-here"), options);
  EXPECT_EQ(missing.stats.skipped, 1U);
  EXPECT_EQ(errors, (std::vector<core::OsError>{{tree.path("nothing-here"), ENOENT, {}}}));
}

TEST(Walk, names_that_are_not_utf8_come_as_raw_bytes) {
  test::TempTree tree;
  // The walk returns the bytes of a name as they are, without replacing the ill-formed ones.
  const std::string name = "bad\xff\xfe.bin";
  tree.file(name, 3);
  const Walked walked = walk_all(tree.root());
  ASSERT_EQ(walked.entries.size(), 1U);
  EXPECT_EQ(walked.entries[0].path, tree.path(name));
}

struct ParkedChange {
  const char* name;
  bool replaced; // the parked folder's name given to another folder while the walk is below it
};

class WalkParked : public testing::TestWithParam<ParkedChange> {};

// A chain of 40 folders, the second holding 20 files, changed when the walk reaches the bottom,
// while the second is parked: moved away (the walk is inside it) with a folder planted at its
// name, or that and the folders below it moved elsewhere as well, so that neither ".." nor its
// name lead back to it. The walk goes on in the folders it was walking wherever they went, or
// drops what is left of one it cannot have again, and never walks the planted folder.
TEST_P(WalkParked, a_parked_folder_is_walked_on_where_it_went_and_never_through_its_old_name) {
  test::TempTree tree;
  std::string chain = "d";
  // The loop appends 39 more levels, making 40 folders; the 20 files sit in the second one, d/d.
  for (int level = 1; level < 40; ++level) {
    chain += "/d";
  }
  tree.file(chain + "/bottom", 1);
  for (int i = 0; i < 20; ++i) {
    tree.file("d/d/f" + std::to_string(i), 1);
  }
  std::vector<core::OsError> errors;
  WalkOptions options;
  options.on_error = [&errors](const core::OsError& error) { errors.push_back(error); };
  std::vector<std::string> seen;
  const auto stats = core::walk(tree.root(), options, [&](const WalkEntry& e) {
    seen.emplace_back(e.path);
    // When bottom is reported the walk is inside d/d. In the replaced case, d/d/d goes first, so
    // neither ".." nor a name leads back; then d/d moves and a new folder is planted at its old
    // name.
    if (e.name == "bottom") {
      if (GetParam().replaced) {
        fs::rename(tree.path("d/d/d"), tree.path("away"));
      }
      fs::rename(tree.path("d/d"), tree.path("moved"));
      tree.file("d/d/planted", 1);
    }
    return WalkControl::Continue;
  });
  ASSERT_NE(std::find(seen.begin(), seen.end(), tree.path(chain + "/bottom")), seen.end());
  EXPECT_EQ(std::count(seen.begin(), seen.end(), tree.path("d/d/planted")), 0);
  for (int i = 0; i < 20; ++i) {
    // When d/d was only moved, each file is seen exactly once. When it was replaced, a file may be
    // dropped but is never seen twice.
    const auto times = std::count(seen.begin(), seen.end(), tree.path("d/d/f" + std::to_string(i)));
    EXPECT_EQ(times, GetParam().replaced ? std::min<long>(times, 1) : 1) << "f" << i;
  }
  // Only the replaced case costs anything: one ESTALE error naming d/d, and one skipped entry.
  const std::vector<core::OsError> expected =
      GetParam().replaced ? std::vector<core::OsError>{{tree.path("d/d"), ESTALE, {}}}
                          : std::vector<core::OsError>{};
  EXPECT_EQ(errors, expected);
  EXPECT_EQ(stats.skipped, expected.size());
}

INSTANTIATE_TEST_SUITE_P(Table, WalkParked,
                         testing::Values(ParkedChange{"moved", false},
                                         ParkedChange{"replaced", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tmpfs mounted inside the tree; unmounted before the tree is removed.
class Mount {
public:
  // Mounting a 1 MiB tmpfs needs privileges; ok_ records whether it worked so the test can skip.
  // The destructor unmounts only in that case, and copying is deleted so the unmount happens once.
  explicit Mount(const std::string& at)
      : at_(at), ok_(::mount("none", at.c_str(), "tmpfs", 0, "size=1m") == 0) {}
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  ~Mount() {
    if (ok_) {
      ::umount(at_.c_str());
    }
  }
  bool ok() const { return ok_; }

private:
  std::string at_;
  bool ok_;
};

TEST(Walk, folder_on_another_file_system_is_reported_not_entered) {
  test::TempTree tree;
  tree.file("keep.bin", 1);
  // Declared after tree, so it is destroyed first and unmounts before the tree is removed.
  const Mount mount(tree.dir("mnt"));
  if (!mount.ok()) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  std::ofstream(tree.path("mnt/inside.bin")) << "x";
  for (bool lean : {false, true}) {
    WalkOptions options;
    options.metadata_for_all = !lean;
    const Walked walked = walk_all(tree.root(), options);
    const Seen* mnt = walked.find(tree.path("mnt"));
    ASSERT_NE(mnt, nullptr);
    // In both modes, the mount point is reported as on another file system and its contents are
    // not walked.
    EXPECT_TRUE(mnt->other_file_system) << "lean " << lean;
    EXPECT_EQ(walked.find(tree.path("mnt/inside.bin")), nullptr) << "lean " << lean;
    EXPECT_NE(walked.find(tree.path("keep.bin")), nullptr);
  }
  // The start itself may be a mount point: it is entered.
  EXPECT_NE(walk_all(tree.path("mnt")).find(tree.path("mnt/inside.bin")), nullptr);
}

// A chain of `levels` folders, each holding a file and, after the walk comes back up, a sibling.
std::string build_deep_chain(test::TempTree& tree, int levels) {
  // With 300 levels there are 301 folders named d, 600 f and g files and one bottom file: 902
  // entries, which is 300 × 3 + 2.
  std::string rel = "d";
  for (int i = 0; i < levels; ++i) {
    tree.file(rel + "/f", 1);
    tree.file(rel + "/g", 2);
    rel += "/d";
  }
  tree.file(rel + "/bottom", 3);
  return rel;
}

TEST(Walk, tree_deeper_than_the_descriptor_limit_is_walked_whole_and_in_order) {
  test::TempTree tree;
  build_deep_chain(tree, 300);
  std::vector<std::string> expected;
  reference_order(tree.root(), expected);

  // The lowered descriptor limit is set in a child process so the test process keeps its own
  // limit; the child's exit status carries the result back.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Few descriptors: walking by one descriptor per level would fail long before the bottom.
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // Walking 301 levels deep with a limit of 64 descriptors, the walk must still match the
    // reference order and skip nothing.
    const Walked walked = walk_all(tree.root());
    ::_exit(walked.paths() == expected && walked.stats.skipped == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(expected.size(), 300U * 3U + 2U);
}

// Runs `body` in a child process as the unprivileged user "nobody" and returns its exit status,
// or -1 when privileges cannot be dropped (then the caller skips).
template <class Body> int run_as_nobody(Body body) {
  // The group is dropped before the user, since once the user is nobody setresgid would be
  // refused. Exit code 100 is reserved to mean the drop failed, so body must not return it.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(100);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that did not exit normally, or exited with 100, counts as unable to drop privileges.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 100) {
    return -1;
  }
  return WEXITSTATUS(status);
}

TEST(Walk, unreadable_folders_are_skipped_with_everything_below_them) {
  test::TempTree tree;
  tree.file("open/a.bin", 1);
  tree.file("closed/hidden.bin", 1);
  tree.file("closed/sub/deeper.bin", 1);
  tree.file("listonly/x.bin", 1);
  tree.file("z_after.bin", 1);
  // The root and open get all permissions so nobody can pass through them. closed gets none.
  // listonly lets others read but not search, so its names can be listed but not examined.
  fs::permissions(tree.root(), fs::perms::all);
  fs::permissions(tree.path("open"), fs::perms::all);
  fs::permissions(tree.path("closed"), fs::perms::none);
  fs::permissions(tree.path("listonly"), fs::perms::owner_all | fs::perms::others_read);
  const int result = run_as_nobody([&tree] {
    const Walked walked = walk_all(tree.root());
    // Two entries are skipped: closed cannot be opened, though it is itself reported, and x.bin is
    // listed but cannot be examined.
    const bool ok = walked.find(tree.path("open/a.bin")) != nullptr &&
                    walked.find(tree.path("z_after.bin")) != nullptr &&
                    walked.find(tree.path("closed")) != nullptr &&
                    walked.find(tree.path("closed/hidden.bin")) == nullptr &&
                    walked.find(tree.path("listonly/x.bin")) == nullptr &&
                    walked.stats.skipped == 2; // "closed" cannot be opened, x.bin not examined
    return ok ? 0 : 1;
  });
  if (result < 0) {
    GTEST_SKIP() << "cannot drop privileges here";
  }
  EXPECT_EQ(result, 0);
}

TEST(Walk, an_unreadable_folder_is_passed_on_with_its_errno) {
  test::TempTree tree;
  tree.file("closed/hidden.bin", 1);
  tree.file("open/a.bin", 1);
  fs::permissions(tree.root(), fs::perms::all);
  fs::permissions(tree.path("open"), fs::perms::all);
  fs::permissions(tree.path("closed"), fs::perms::none);
  const int result = run_as_nobody([&tree] {
    std::vector<core::OsError> errors;
    WalkOptions options;
    options.on_error = [&errors](const core::OsError& error) { errors.push_back(error); };
    const Walked walked = walk_all(tree.root(), options);
    // The single error names closed with EACCES; nothing below closed produces an error of its
    // own.
    const std::vector<core::OsError> expected = {{tree.path("closed"), EACCES, {}}};
    return errors == expected && walked.stats.skipped == 1 ? 0 : 1;
  });
  if (result < 0) {
    GTEST_SKIP() << "cannot drop privileges here";
  }
  EXPECT_EQ(result, 0);
}

} // namespace
} // namespace cindral
