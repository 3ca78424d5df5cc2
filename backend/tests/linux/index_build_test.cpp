// The explore index built from real trees: totals against du, hard links, mounts, unreadable
// folders, deep trees under a low descriptor limit, link loops, stopping, and the parallel walk
// giving exactly the single-thread tree.
#include "core/explore_index.hpp"
#include "support/run_as_nobody.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace cindral {
namespace {

namespace fs = std::filesystem;
using core::EntryId;
using core::ExploreIndex;
using core::IndexKind;
using core::IndexMark;

// A failed build is recorded as a test failure and yields an empty index, so the caller keeps
// running and reports its own mismatches.
ExploreIndex build_linux_index(const std::string& root, unsigned threads = 2,
                               std::size_t max_open = 64) {
  core::IndexProgress progress;
  core::IndexBuildOptions options;
  options.threads = threads;
  options.max_open_folders = max_open;
  auto built = core::build_index(root, options, progress);
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error().text);
  return built.ok() ? std::move(built).value() : ExploreIndex();
}

// What a build says of every path, to compare builds as wholes.
using Facts = std::tuple<std::uint64_t, std::uint64_t, IndexKind, IndexMark, std::uint32_t, bool,
                         core::TypeGroup>;
// Keys each entry's facts by path rather than id, so two builds compare equal exactly when every
// path agrees. Ids may differ between them. The item count is taken for folders only and is 0 for
// every other kind.
std::map<std::string, Facts> facts_of(const ExploreIndex& index) {
  std::map<std::string, Facts> facts;
  for (EntryId id = 0; id < index.size(); ++id) {
    const auto& e = index.entry(id);
    const std::uint32_t items = e.kind == IndexKind::Folder ? index.folder(id).items : 0;
    facts[index.path(id)] = {e.size, e.disk, e.kind, e.mark, items, e.counted_elsewhere, e.group};
  }
  return facts;
}

// du -s prints the total, a tab, then the path. stoull reads the leading number and stops at the
// tab. The figure is allocated bytes unless apparent is set.
std::uint64_t index_du_bytes(const std::string& path, bool apparent) {
  std::vector<std::string> argv = {"/usr/bin/du", "-s", "-B1"};
  if (apparent) {
    argv.emplace_back("--apparent-size");
  }
  argv.push_back(path);
  const auto out = test::run_process(argv);
  EXPECT_EQ(out.exit_code, 0) << out.err;
  return std::stoull(out.out);
}

// A folder's own st_size, without anything in it.
std::uint64_t own_size(const std::string& path) {
  // lstat, so a link reports its own size rather than its target's.
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return static_cast<std::uint64_t>(st.st_size);
}

// An absent path is recorded once as a failure. The caller then gets a static default entry, so
// its field checks read defaults instead of dereferencing nothing.
const core::IndexEntry& at(const ExploreIndex& index, const std::string& path) {
  static const core::IndexEntry missing;
  const auto id = index.find(path);
  EXPECT_TRUE(id.has_value()) << path << " is not in the index";
  return id ? index.entry(*id) : missing;
}

// Files of many sizes (one sparse), empty and nested folders, links and hard links.
void lay_out_mixed(test::TempTree& tree) {
  tree.file("docs/report.pdf", 12345);
  tree.file("docs/notes.txt", 10);
  tree.file("docs/old/letter.doc", 5000);
  // 3 << 20 is 3 MiB of apparent size; the metadata test expects under 1 MiB on disk.
  tree.file("media/film.mkv", std::uint64_t{3} << 20); // sparse: disk far below apparent
  tree.file("media/song.mp3", 70000);
  tree.file("media/deep/a/b/c/clip.mp4", 4097);
  tree.dir("empty");
  tree.file("top.bin", 1);
  tree.file("zero.dat", 0);
  tree.symlink("docs/report.pdf", "link-to-report");
  tree.symlink("/nowhere/at/all", "dangling");
  tree.file("links/one", 9000);
  // One file now has three names: links/one, links/two and docs/three.
  fs::create_hard_link(tree.path("links/one"), tree.path("links/two"));
  fs::create_hard_link(tree.path("links/one"), tree.path("docs/three"));
}

// Checked at the root, a middle folder and a deep one, with one and with two threads. du counts a
// hard-linked file once, so equal totals mean the index does too.
TEST(IndexBuild, totals_equal_du_in_both_size_modes) {
  test::TempTree tree;
  lay_out_mixed(tree);
  for (const unsigned threads : {1U, 2U}) {
    const ExploreIndex index = build_linux_index(tree.root(), threads);
    ASSERT_TRUE(index.complete());
    for (const std::string rel : {"", "/media", "/media/deep"}) {
      const std::string path = tree.root() + rel;
      const auto& e = at(index, path);
      EXPECT_EQ(e.size, index_du_bytes(path, true)) << path << " with " << threads << " threads";
      EXPECT_EQ(e.disk, index_du_bytes(path, false)) << path << " with " << threads << " threads";
    }
    // Everything below the root, at any depth, each name once (hard links included).
    std::size_t below = 0;
    // The iterator does not follow links by default, so each name below the root counts once, hard
    // links included.
    for (auto it = fs::recursive_directory_iterator(tree.root()); it != decltype(it)(); ++it) {
      ++below;
    }
    EXPECT_EQ(index.folder(index.root()).items, below);
    EXPECT_EQ(index.size(), below + 1);
  }
}

TEST(IndexBuild, kinds_and_metadata_come_from_the_entry_itself) {
  test::TempTree tree;
  lay_out_mixed(tree);
  // A time one day before the epoch must come back unchanged as -86400.
  tree.set_times("top.bin", -86400, 0);
  const ExploreIndex index = build_linux_index(tree.root());
  EXPECT_EQ(at(index, tree.path("link-to-report")).kind, IndexKind::Symlink);
  // A dangling link is still a Symlink: the kind comes from the link itself, never from its
  // target.
  EXPECT_EQ(at(index, tree.path("dangling")).kind, IndexKind::Symlink);
  EXPECT_EQ(at(index, tree.path("empty")).kind, IndexKind::Folder);
  EXPECT_EQ(index.folder(*index.find(tree.path("empty"))).child_count, 0U);
  EXPECT_EQ(at(index, tree.path("top.bin")).kind, IndexKind::File);
  EXPECT_EQ(at(index, tree.path("top.bin")).modified, -86400);
  EXPECT_EQ(at(index, tree.path("media/film.mkv")).size, std::uint64_t{3} << 20);
  EXPECT_LT(at(index, tree.path("media/film.mkv")).disk, std::uint64_t{1} << 20);
}

// By sorted path, b/same-folder-0 precedes b/same-folder-1, and c/across precedes y/deeper/across
// and z/across. Those first names must be the counted ones even with 2 or 4 threads and only 8
// open folders, where threads reach the names in varying order.
TEST(IndexBuild, hard_links_count_once_at_the_name_that_sorts_first_whatever_the_threads) {
  test::TempTree tree;
  tree.file("b/same-folder-1", 7000);
  fs::create_hard_link(tree.path("b/same-folder-1"), tree.path("b/same-folder-0"));
  tree.file("z/across", 11000);
  tree.dir("c");
  tree.dir("y/deeper");
  fs::create_hard_link(tree.path("z/across"), tree.path("c/across"));
  fs::create_hard_link(tree.path("z/across"), tree.path("y/deeper/across"));
  for (int i = 0; i < 40; ++i) { // enough folders for both threads to take some
    tree.file("spread/" + std::to_string(i) + "/f", 100);
  }
  const std::map<std::string, bool> counted = {{"b/same-folder-0", true},
                                               {"b/same-folder-1", false},
                                               {"c/across", true},
                                               {"y/deeper/across", false},
                                               {"z/across", false}};
  for (const unsigned threads : {1U, 2U, 4U}) {
    const ExploreIndex index = build_linux_index(tree.root(), threads, 8);
    for (const auto& [rel, is_counted] : counted) {
      // counted_elsewhere is false exactly at the counted name.
      EXPECT_EQ(!at(index, tree.path(rel)).counted_elsewhere, is_counted)
          << rel << " with " << threads << " threads";
      EXPECT_GT(at(index, tree.path(rel)).size, 0U) << "a further link still shows its size";
    }
    EXPECT_EQ(at(index, tree.path("b")).size, index_du_bytes(tree.path("b"), true));
    // y/deeper holds only an uncounted link, so its size reduces to its own st_size.
    EXPECT_EQ(at(index, tree.path("y/deeper")).size, own_size(tree.path("y/deeper")))
        << "the counted name is elsewhere: only the folder itself remains";
    EXPECT_EQ(index.entry(index.root()).size, index_du_bytes(tree.root(), true));
    EXPECT_EQ(index.entry(index.root()).disk, index_du_bytes(tree.root(), false));
  }
}

// A bind mount of a folder on the same file system shares its device number, so only the mount
// itself can tell; a tmpfs is another device.
TEST(IndexBuild, a_mount_inside_the_tree_is_shown_but_not_entered) {
  for (const bool bind : {true, false}) {
    test::TempTree tree;
    test::TempTree elsewhere;
    elsewhere.file("inside/secret.bin", 50000);
    tree.file("before.bin", 10);
    tree.dir("mnt");
    tree.file("z/after.bin", 20);
    // A bind mount or a tmpfs needs privilege, so a refused mount skips the test instead of
    // failing it.
    const int mounted = bind ? ::mount(elsewhere.root().c_str(), tree.path("mnt").c_str(), nullptr,
                                       MS_BIND, nullptr)
                             : ::mount("tmpfs", tree.path("mnt").c_str(), "tmpfs", 0, "size=1m");
    if (mounted != 0) {
      GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    }
    if (!bind) {
      std::ofstream(tree.path("mnt/inside.bin")) << std::string(500, 'x');
    }
    const ExploreIndex index = build_linux_index(tree.root());
    ::umount2(tree.path("mnt").c_str(), MNT_DETACH);
    const auto mnt = index.find(tree.path("mnt"));
    ASSERT_TRUE(mnt.has_value());
    EXPECT_EQ(index.entry(*mnt).mark, IndexMark::MountPoint) << (bind ? "bind" : "tmpfs");
    // Not entered: no children, although both mounted sources hold a file.
    EXPECT_EQ(index.folder(*mnt).child_count, 0U);
    EXPECT_TRUE(index.find(tree.path("z/after.bin")).has_value());
    EXPECT_TRUE(index.complete()) << "a mount point is shown as such, not as a gap";
  }
}

// A folder too big for one listing read, with names of every length up to the longest: each
// name is indexed, on the disk's file system and on a tmpfs (which end a listing differently).
TEST(IndexBuild, a_folder_listed_in_many_reads_is_indexed_whole) {
  for (const bool on_tmpfs : {false, true}) {
    test::TempTree tree;
    tree.dir("big");
    if (on_tmpfs && ::mount("tmpfs", tree.path("big").c_str(), "tmpfs", 0, "size=64m") != 0) {
      GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    }
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
      std::string name = std::to_string(i) + "-";
      // The number prefix keeps every name distinct. A name is padded with 'n' to 1 + (i × 37) %
      // 255 characters when that is longer; i = 7 gives 1 + 259 % 255 = 5, so "7-nnn". As 37 and
      // 255 share no factor, every 255 consecutive i cover each length from 1 to 255.
      name.resize(std::max(name.size(), std::size_t{1} + static_cast<std::size_t>(i * 37) % 255),
                  'n');
      names.push_back(name);
      std::ofstream(tree.path("big/" + name)) << 'x';
    }
    const ExploreIndex index = build_linux_index(tree.path("big"));
    if (on_tmpfs) {
      ::umount2(tree.path("big").c_str(), MNT_DETACH);
    }
    // Folder 0 is the root, here "big" itself.
    EXPECT_EQ(index.folder(0).child_count, names.size()) << (on_tmpfs ? "tmpfs" : "disk");
    for (const std::string& name : names) {
      EXPECT_TRUE(index.find(tree.path("big/" + name)).has_value()) << name;
    }
  }
}

TEST(IndexBuild, an_unreadable_folder_is_recorded_in_place_with_its_error) {
  test::TempTree tree;
  tree.file("open/a.bin", 100);
  tree.file("closed/hidden.bin", 100);
  tree.file("closed/sub/deeper.bin", 100);
  tree.file("listonly/x.bin", 100);
  tree.file("z_after.bin", 100);
  // The root and "open" let anyone in. "closed" lets no one in. "listonly" gives other users read
  // without search, so they can list its names but not examine them.
  fs::permissions(tree.root(), fs::perms::all);
  fs::permissions(tree.path("open"), fs::perms::all);
  fs::permissions(tree.path("closed"), fs::perms::none);
  fs::permissions(tree.path("listonly"), fs::perms::owner_all | fs::perms::others_read);
  // Runs the check as user nobody and returns the lambda's code, or a negative value when the
  // switch is impossible; the codes are spelled out in the message below.
  const int failed_check = test::run_as_nobody([&tree] {
    const ExploreIndex index = build_linux_index(tree.root());
    const auto closed = index.find(tree.path("closed"));
    if (!closed || index.entry(*closed).mark != IndexMark::Unreadable) {
      return 1;
    }
    // EACCES must be kept as the folder's error, and the folder must hold no children.
    if (index.entry(*closed).error != EACCES || index.folder(*closed).child_count != 0) {
      return 2;
    }
    if (!index.find(tree.path("open/a.bin")) || !index.find(tree.path("z_after.bin"))) {
      return 3;
    }
    // Names that can be listed but not examined leave their folder's sizes short: it says so.
    const auto listonly = index.find(tree.path("listonly"));
    if (!listonly || index.entry(*listonly).mark != IndexMark::Unreadable ||
        index.entry(*listonly).error != EACCES) {
      return 5;
    }
    // Unreadable folders leave complete() true: they are marked in place, not gaps left by a stop.
    return index.complete() ? 0 : 4;
  });
  // Gives the owner access to "closed" again after the check.
  fs::permissions(tree.path("closed"), fs::perms::owner_all);
  if (failed_check < 0) {
    GTEST_SKIP() << "cannot act as uid 65534 here";
  }
  EXPECT_EQ(failed_check, 0)
      << "1: not marked, 2: wrong error or children, 3: siblings lost, "
         "4: an unreadable folder is not a stopped build, 5: a folder listed but not "
         "searchable is not marked";
}

// Each of 300 levels adds folder "d" and file "f" of 1 + level bytes. "bottom" then creates the
// 301st folder. That gives 301 folders and 301 files, plus the root: 301 * 2 + 1 = 603 entries.
TEST(IndexBuild, a_tree_deeper_than_the_descriptor_limit_is_indexed_whole) {
  test::TempTree tree;
  std::string rel = "d";
  for (int level = 0; level < 300; ++level) {
    tree.file(rel + "/f", 1 + level);
    rel += "/d";
  }
  tree.file(rel + "/bottom", 3);
  const std::uint64_t apparent = index_du_bytes(tree.root(), true);
  const std::uint64_t disk = index_du_bytes(tree.root(), false);
  // Each case: threads, descriptors asked for (the second more than a low limit allows).
  for (const auto& [threads, max_open] : std::map<unsigned, std::size_t>{{1U, 8U}, {2U, 64U}}) {
    // Forked so the lowered limit binds only the child, which reports through its exit status. The
    // du totals were taken beforehand in the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit limit{24, 24}; // one descriptor per level would run out near level 20
      ::setrlimit(RLIMIT_NOFILE, &limit);
      const ExploreIndex index = build_linux_index(tree.root(), threads, max_open);
      const bool whole = index.size() == 301 * 2 + 1 && index.complete() &&
                         index.find(tree.path(rel + "/bottom")).has_value() &&
                         index.entry(0).size == apparent && index.entry(0).disk == disk;
      ::_exit(whole ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << threads << " threads, " << max_open << " descriptors";
  }
}

// "up" points to real/a's parent and "loop" to real by absolute path. Neither is followed, so
// nothing appears under loop. Only a root given through a link is followed, and the index keeps
// the link's path as its root.
TEST(IndexBuild, links_are_never_followed_below_the_root_but_the_root_itself_is) {
  test::TempTree tree;
  tree.file("real/a/file.bin", 100);
  tree.symlink("..", "real/a/up");
  tree.symlink(tree.path("real"), "real/a/loop");
  tree.symlink("real", "alias");
  const ExploreIndex index = build_linux_index(tree.root());
  EXPECT_EQ(index.size(), 7U); // root, real, a, file.bin, up, loop, alias
  EXPECT_EQ(at(index, tree.path("real/a/up")).kind, IndexKind::Symlink);
  EXPECT_FALSE(index.find(tree.path("real/a/loop/a")).has_value());
  EXPECT_EQ(index.entry(0).size, index_du_bytes(tree.root(), true));

  const ExploreIndex through_link = build_linux_index(tree.path("alias"));
  EXPECT_EQ(through_link.root_path(), tree.path("alias"));
  EXPECT_EQ(through_link.size(), 5U); // alias (followed), a, file.bin, up, loop
  EXPECT_TRUE(through_link.find(tree.path("alias/a/file.bin")).has_value());
}

// The error text is strerror's message followed by "(os error N)" with the errno value.
TEST(IndexBuild, a_root_that_is_not_a_folder_fails_with_the_os_error) {
  test::TempTree tree;
  tree.file("plain.txt", 5);
  core::IndexProgress progress;
  for (const auto& [rel, code] :
       std::map<std::string, int>{{"plain.txt", ENOTDIR}, {"missing", ENOENT}}) {
    const auto built = core::build_index(tree.path(rel), {}, progress);
    ASSERT_FALSE(built.ok()) << rel;
    EXPECT_EQ(built.error().text,
              std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
  }
}

// A few thousand entries in folders of uneven depth and width, for the threads to share.
void lay_out_wide_and_deep(test::TempTree& tree) {
  // 12 top folders, each a chain of 2 + top % 5 * 3 levels, so 2 to 14. Each level holds 4 + (top
  // * 7 + level) % 13 files, and every third one is a .jpg. Levels 1, 5, 9 and 13 add a hard link
  // into t0, and every level adds one empty side folder.
  for (int top = 0; top < 12; ++top) {
    std::string rel = "t" + std::to_string(top);
    for (int level = 0; level < 2 + top % 5 * 3; ++level) {
      for (int i = 0; i < 4 + (top * 7 + level) % 13; ++i) {
        tree.file(rel + "/f" + std::to_string(i) + (i % 3 == 0 ? ".jpg" : ".txt"),
                  static_cast<std::uint64_t>(top * 1000 + level * 37 + i));
      }
      if (level % 4 == 1) {
        fs::create_hard_link(tree.path(rel + "/f1.txt"),
                             tree.path("t0/h" + std::to_string(top) + "_" + std::to_string(level)));
      }
      tree.dir(rel + "/side" + std::to_string(level));
      rel += "/l" + std::to_string(level);
    }
  }
}

TEST(IndexBuild, the_parallel_walk_gives_exactly_the_single_thread_tree) {
  test::TempTree tree;
  lay_out_wide_and_deep(tree);
  const auto serial = facts_of(build_linux_index(tree.root(), 1));
  ASSERT_GT(serial.size(), 500U);
  for (const auto& [threads, max_open] :
       std::map<unsigned, std::size_t>{{2U, 64U}, {3U, 9U}, {4U, 12U}}) {
    const auto parallel = facts_of(build_linux_index(tree.root(), threads, max_open));
    EXPECT_TRUE(parallel == serial) << threads << " threads, " << max_open << " descriptors";
  }
  // Element 0 of the facts is the apparent size.
  EXPECT_EQ(std::get<0>(serial.at(tree.root())), index_du_bytes(tree.root(), true));
}

// Stop is set before the build starts. The root's own listing still gets read, so a.bin is sized,
// but "sub" is never opened and stays NotRead.
TEST(IndexBuild, a_stopped_build_keeps_what_it_found_and_says_it_is_incomplete) {
  test::TempTree tree;
  tree.file("a.bin", 1000);
  tree.file("sub/b.bin", 2000);
  tree.file("sub/deeper/c.bin", 3000);
  core::IndexProgress progress;
  progress.stop = true;
  const auto built = core::build_index(tree.root(), {}, progress);
  ASSERT_TRUE(built.ok());
  const ExploreIndex& index = built.value();
  EXPECT_FALSE(index.complete());
  EXPECT_EQ(at(index, tree.path("a.bin")).size, 1000U);
  EXPECT_EQ(at(index, tree.path("sub")).mark, IndexMark::NotRead);
  EXPECT_FALSE(index.find(tree.path("sub/b.bin")).has_value());
  // A folder is examined when it is opened: one never opened is known by its name alone.
  EXPECT_EQ(at(index, tree.path("sub")).size, 0U);
  // The root holds its own size plus a.bin's 1000 bytes, with nothing from "sub".
  EXPECT_EQ(index.entry(0).size, own_size(tree.root()) + 1000) << "what was found is still summed";
  // A fresh progress builds whole: the stop request lives in the progress object, not in the tree.
  EXPECT_TRUE(build_linux_index(tree.root()).complete());
}

// Stopped mid-walk, wherever that falls: the folders not read say so and hold nothing, every
// folder's item count adds up over what was found, and the index says it is incomplete.
TEST(IndexBuild, a_build_stopped_mid_walk_stays_consistent) {
  test::TempTree tree;
  lay_out_wide_and_deep(tree);
  for (const std::uint64_t stop_after : {1U, 100U, 400U, 900U}) {
    core::IndexProgress progress;
    core::IndexBuildOptions options;
    // Spins until the build has met stop_after entries, then asks it to stop. A stop_after of 1
    // stops almost at once.
    std::thread stopper([&] {
      while (progress.entries.load() < stop_after && !progress.stop.load()) {
        std::this_thread::yield();
      }
      progress.stop = true;
    });
    const auto built = core::build_index(tree.root(), options, progress);
    // If the build finished before reaching the count, the stopper would spin forever; setting
    // stop here ends its loop so join returns.
    progress.stop = true;
    stopper.join();
    ASSERT_TRUE(built.ok());
    const ExploreIndex& index = built.value();
    std::size_t not_read = 0;
    for (EntryId id = 0; id < index.size(); ++id) {
      if (index.entry(id).kind != IndexKind::Folder) {
        continue;
      }
      const auto& dir = index.folder(id);
      not_read += index.entry(id).mark == IndexMark::NotRead ? 1 : 0;
      EXPECT_TRUE(index.entry(id).mark != IndexMark::NotRead || dir.child_count == 0);
      std::uint64_t items = 0;
      // A folder's children are contiguous ids from first_child. Its items must equal one per
      // child plus each child folder's own items.
      for (EntryId child = dir.first_child; child < dir.first_child + dir.child_count; ++child) {
        const bool folder = index.entry(child).kind == IndexKind::Folder;
        items += 1 + (folder ? index.folder(child).items : 0);
      }
      EXPECT_EQ(dir.items, items) << index.path(id);
    }
    // complete() holds exactly when no folder is left NotRead. folders_queued counts the folders
    // still queued and never read, so it must match.
    EXPECT_EQ(index.complete(), not_read == 0) << "stopped after " << stop_after;
    EXPECT_EQ(progress.folders_queued.load(), not_read);
  }
}

TEST(IndexBuild, progress_counts_what_the_build_met) {
  test::TempTree tree;
  lay_out_mixed(tree);
  core::IndexProgress progress;
  const auto built = core::build_index(tree.root(), {}, progress);
  ASSERT_TRUE(built.ok());
  // Every entry met is counted, the root included.
  EXPECT_EQ(progress.entries.load(), built.value().size());
  EXPECT_EQ(progress.folders_queued.load(), 0U);
  // film.mkv alone has 3 << 20 apparent bytes but under 1 MiB on disk. So only a count of apparent
  // sizes, with the other files added, can pass this bound.
  EXPECT_GT(progress.bytes.load(), 3U << 20);
}

} // namespace
} // namespace cindral
