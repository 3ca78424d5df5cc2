// Temp cleaning on fixture folders (never the machine's /var/tmp): the one-day cutoff over
// modification and status-change times, folders judged by everything inside them, what must
// survive (fresh files inside old folders, other users' entries, kept names, mount points, link
// targets, sockets, locked folders, the system's exclusions), the preview and the cleaning that
// keeps to it, the bytes freed as du, stat and statvfs see them, and the folders measured and
// cleaned.
//
// Status-change times cannot be set back, so most tests run the cleaning with a clock two days
// ahead of the file system's: whatever a test makes is then two days old unless it is given a
// later modification time.
#include "commands/commands.hpp"
#include "commands/dispatch.hpp"
#include "commands/reported_items.hpp"
#include "commands/temp_files.hpp"
#include "support/disk_usage.hpp"
#include "support/file_flags.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"
#include "support/units.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cindral::test {
namespace {

constexpr std::uint32_t kOtherUid = 65534;

struct TempFilesFixture {
  TempTree tree;
  std::int64_t now = real_now() + 2 * kDay;
  core::Env env = env_for_home(tree.path("home"), std::chrono::system_clock::from_time_t(now));
  std::vector<cmd::TempFolderToClean> folders = {{tree.path("home/.cache"), true},
                                                 {tree.path("system"), false}};
  std::vector<platform::TempExclusion> exclusions;

  TempFilesFixture() {
    tree.dir("home/.cache");
    tree.dir("system");
  }
  // A file last written `age` seconds before the cleaning's now.
  // Written, not sparse, so that it takes blocks on disk.
  void aged(const std::string& relative, std::int64_t age, std::uint64_t size = 1) {
    tree.text_file(relative, std::string(size, 'x'));
    times(relative, age);
  }
  void times(const std::string& relative, std::int64_t age) {
    tree.set_times(relative, now - age, now - age);
  }
  void fresh(const std::string& relative, std::uint64_t size = 1) { aged(relative, 3600, size); }
  void old(const std::string& relative, std::uint64_t size = 1) { aged(relative, 3 * kDay, size); }
  // The preview and the cleaning at once, as the terminal runs them.
  core::DeleteResult clean() { return cmd::clean_temp_folders(folders, exclusions, env); }
  cmd::TempPlan preview() { return cmd::plan_temp_cleaning(folders, exclusions, env); }
  core::DeleteResult run(const cmd::TempPlan& plan) {
    return cmd::clean_temp_folders(folders, exclusions, env, plan);
  }
  // What du says the entries take on disk, before they go.
  std::uint64_t du(std::initializer_list<const char*> relatives) const {
    std::uint64_t bytes = 0;
    for (const char* relative : relatives) {
      bytes += du_bytes(tree.path(relative));
    }
    return bytes;
  }
};

bool can_chown() {
  return geteuid() == 0;
}

TEST(CleanTemp, CutoffIsStrictlyMoreThanOneDay) {
  TempFilesFixture f;
  f.aged("home/.cache/exactly-a-day", kDay, 10);
  f.aged("home/.cache/a-second-more", kDay + 1, 100);
  f.aged("home/.cache/twelve-hours", kDay / 2, 1000);
  f.aged("system/two-days", 2 * kDay, 10000);
  f.aged("system/in-the-future", -kDay, 3);
  const auto going = f.du({"home/.cache/a-second-more", "system/two-days"});
  auto r = f.clean();
  EXPECT_EQ(r.deleted_count, 2U);
  EXPECT_EQ(r.freed_space, going);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(f.tree.exists("home/.cache/exactly-a-day"));
  EXPECT_TRUE(f.tree.exists("home/.cache/twelve-hours"));
  EXPECT_TRUE(f.tree.exists("system/in-the-future"));
  EXPECT_FALSE(f.tree.exists("home/.cache/a-second-more"));
  EXPECT_FALSE(f.tree.exists("system/two-days"));
}

TEST(CleanTemp, AnEntryChangedWithinTheDayStaysWhateverItsWriteTime) {
  TempFilesFixture f;
  f.env.now = [] { return std::chrono::system_clock::now(); }; // the file system's own clock
  f.tree.file("system/renamed-in/file", 4);
  f.tree.set_times("system/renamed-in/file", real_now() - 5 * kDay, real_now() - 5 * kDay);
  f.tree.set_times("system/renamed-in", real_now() - 5 * kDay, real_now() - 5 * kDay);
  f.tree.file("system/old-write", 4);
  f.tree.set_times("system/old-write", real_now() - 5 * kDay, real_now() - 5 * kDay);
  auto r = f.clean();
  EXPECT_EQ(r.deleted_count, 0U);
  EXPECT_TRUE(f.tree.exists("system/renamed-in/file"));
  EXPECT_TRUE(f.tree.exists("system/old-write"));
}

TEST(CleanTemp, OldFolderKeepsWhatIsFreshInsideAndLosesTheRest) {
  TempFilesFixture f;
  f.fresh("home/.cache/browser/db-wal", 50);
  f.old("home/.cache/browser/old-entry", 7);
  f.old("home/.cache/browser/sub/old", 3);
  f.fresh("home/.cache/browser/sub2/deep/fresh", 60);
  f.old("home/.cache/browser/sub2/deep/old", 5);
  f.times("home/.cache/browser", 30 * kDay);
  const auto going = f.du({"home/.cache/browser/old-entry", "home/.cache/browser/sub",
                           "home/.cache/browser/sub2/deep/old"});
  auto r = f.clean();
  EXPECT_TRUE(r.errors.empty());
  for (const char* kept : {"browser", "browser/db-wal", "browser/sub2/deep/fresh"}) {
    EXPECT_TRUE(f.tree.exists(std::string("home/.cache/") + kept)) << kept;
  }
  for (const char* gone : {"browser/old-entry", "browser/sub", "browser/sub2/deep/old"}) {
    EXPECT_FALSE(f.tree.exists(std::string("home/.cache/") + gone)) << gone;
  }
  EXPECT_EQ(r.deleted_count, 3U); // old-entry, sub (with sub/old), deep/old
  EXPECT_EQ(r.freed_space, going);
}

TEST(CleanTemp, FolderWhollyOldGoesWhole) {
  TempFilesFixture f;
  f.old("system/all-old/a", 5);
  f.old("system/all-old/sub/b", 6);
  f.old("system/all-old/sub/deeper/c", 7);
  f.tree.symlink("/", "system/all-old/sub/root-link");
  const auto going = f.du({"system/all-old"});
  auto r = f.clean();
  EXPECT_TRUE(r.errors.empty());
  EXPECT_FALSE(f.tree.exists("system/all-old"));
  EXPECT_EQ(r.deleted_count, 1U); // the folder, with its three files, a link and two folders
  EXPECT_EQ(r.freed_space, going);
}

TEST(CleanTemp, FreshFolderLosesItsOldEntries) {
  TempFilesFixture f;
  f.old("system/busy/old", 5);
  f.fresh("system/busy/new", 6);
  f.times("system/busy", -kDay);
  auto r = f.clean();
  EXPECT_TRUE(f.tree.exists("system/busy/new"));
  EXPECT_FALSE(f.tree.exists("system/busy/old"));
  EXPECT_EQ(r.deleted_count, 1U);
}

TEST(CleanTemp, AnotherUsersEntriesStay) {
  if (!can_chown()) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  TempFilesFixture f;
  f.old("system/mixed/mine", 5);
  f.old("system/mixed/theirs", 6);
  ASSERT_EQ(lchown(f.tree.path("system/mixed/theirs").c_str(), kOtherUid, kOtherUid), 0);
  f.old("system/their-dir/mine-inside", 7);
  ASSERT_EQ(lchown(f.tree.path("system/their-dir").c_str(), kOtherUid, kOtherUid), 0);
  f.old("system/mixed/their-sub/mine-below", 8);
  ASSERT_EQ(lchown(f.tree.path("system/mixed/their-sub").c_str(), kOtherUid, kOtherUid), 0);
  f.old("home/.cache/not-mine", 9);
  ASSERT_EQ(lchown(f.tree.path("home/.cache/not-mine").c_str(), kOtherUid, kOtherUid), 0);
  f.times("system/mixed", 30 * kDay);
  const auto going = f.du({"system/mixed/mine"});
  auto r = f.clean();
  EXPECT_TRUE(r.errors.empty());
  for (const char* kept : {"system/mixed/theirs", "system/their-dir/mine-inside",
                           "system/mixed/their-sub/mine-below", "home/.cache/not-mine"}) {
    EXPECT_TRUE(f.tree.exists(kept)) << kept;
  }
  EXPECT_FALSE(f.tree.exists("system/mixed/mine"));
  EXPECT_EQ(r.deleted_count, 1U);
  EXPECT_EQ(r.freed_space, going);
}

TEST(CleanTemp, WhatMustSurvive) {
  TempFilesFixture f;
  f.tree.text_file("outside/keep.txt", "outside bytes");
  f.old("home/.cache/JetBrains/history");
  f.old("system/JetBrains"); // kept only in the user cache
  f.tree.symlink(f.tree.path("outside"), "home/.cache/old-link");
  f.tree.symlink(f.tree.path("outside/keep.txt"), "system/old-dir/link-inside");
  f.old("system/old-dir/plain");
  auto r = f.clean();
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(f.tree.exists("home/.cache/JetBrains/history"));
  EXPECT_FALSE(f.tree.exists("system/JetBrains"));
  EXPECT_FALSE(f.tree.exists("home/.cache/old-link"));
  EXPECT_FALSE(f.tree.exists("system/old-dir"));
  EXPECT_EQ(f.tree.read("outside/keep.txt"), "outside bytes");
}

TEST(CleanTemp, EntriesInUseStay) {
  TempFilesFixture f;
  // A listening socket and a pipe keep the times they were made with.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  f.tree.dir("system/agent");
  const std::string sock_path = f.tree.path("system/agent/socket");
  ASSERT_LT(sock_path.size(), sizeof(address.sun_path));
  sock_path.copy(address.sun_path, sock_path.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(mkfifo(f.tree.path("home/.cache/pipe").c_str(), 0600), 0);
  // A folder a program holds a lock on stays with all it holds, old or not.
  f.old("system/locked/old-file");
  f.old("system/locked/sub/old-file");
  const int held = open(f.tree.path("system/locked").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  f.old("system/unlocked/old-file");
  auto r = f.clean();
  close(held);
  close(sock);
  EXPECT_TRUE(r.errors.empty());
  for (const char* kept : {"system/agent/socket", "home/.cache/pipe", "system/locked/old-file",
                           "system/locked/sub/old-file"}) {
    EXPECT_TRUE(f.tree.exists(kept)) << kept;
  }
  EXPECT_FALSE(f.tree.exists("system/unlocked"));
}

TEST(CleanTemp, RecentlyReadFileStays) {
  TempFilesFixture f;
  f.tree.file("system/read-today", 5);
  f.tree.set_times("system/read-today", f.now - 3 * kDay, f.now - 3600);
  f.old("system/read-long-ago", 6);
  const auto going = f.du({"system/read-long-ago"});
  auto r = f.clean();
  EXPECT_TRUE(f.tree.exists("system/read-today"));
  EXPECT_FALSE(f.tree.exists("system/read-long-ago"));
  EXPECT_EQ(r.freed_space, going);
}

TEST(CleanTemp, MountPointsAreNeverEnteredNorRemoved) {
  TempFilesFixture f;
  const std::string top = f.tree.dir("home/.cache/portal");
  const std::string deep = f.tree.dir("system/old-dir/mnt");
  if (mount("none", top.c_str(), "tmpfs", 0, nullptr) != 0) {
    GTEST_SKIP() << "this machine refuses mount: " << std::strerror(errno);
  }
  ASSERT_EQ(mount("none", deep.c_str(), "tmpfs", 0, nullptr), 0);
  f.tree.text_file("home/.cache/portal/document", "user document");
  f.tree.text_file("system/old-dir/mnt/document", "mounted document");
  f.old("system/old-dir/plain", 4);
  auto r = f.clean();
  EXPECT_EQ(f.tree.read("home/.cache/portal/document"), "user document");
  EXPECT_EQ(f.tree.read("system/old-dir/mnt/document"), "mounted document");
  umount2(top.c_str(), MNT_DETACH);
  umount2(deep.c_str(), MNT_DETACH);
  EXPECT_FALSE(f.tree.exists("system/old-dir/plain"));
  EXPECT_EQ(r.deleted_count, 1U);
  // The engine says which mount it left; nothing else is an error.
  for (const auto& error : r.errors) {
    EXPECT_EQ(error.rfind(deep + ":", 0), 0U) << error;
  }
}

TEST(CleanTemp, SystemExclusionsAreHonoured) {
  TempFilesFixture f;
  const std::string system = f.tree.path("system");
  f.exclusions = {{system + "/service-*", 'x', false},
                  {system + "/half-kept", 'X', false},
                  {system + "/deep/*/inner", 'x', false},
                  {system + "/own-line", 'd', false}};
  f.old("system/service-a/state/file");
  f.old("system/half-kept/old", 3);
  f.old("system/deep/one/inner/file");
  f.old("system/deep/one/other", 5);
  f.old("system/own-line/file");
  f.old("system/plain", 7);
  const auto going = f.du({"system/half-kept/old", "system/deep/one/other", "system/plain"});
  auto r = f.clean();
  EXPECT_TRUE(r.errors.empty());
  for (const char* kept : {"system/service-a/state/file", "system/half-kept",
                           "system/deep/one/inner/file", "system/own-line/file"}) {
    EXPECT_TRUE(f.tree.exists(kept)) << kept;
  }
  for (const char* gone : {"system/half-kept/old", "system/deep/one/other", "system/plain"}) {
    EXPECT_FALSE(f.tree.exists(gone)) << gone;
  }
  EXPECT_EQ(r.freed_space, going);

  // An x line on the cleaned folder itself, or above it, keeps all of it.
  TempFilesFixture g;
  g.exclusions = {{g.tree.root(), 'x', false}};
  g.old("system/plain");
  EXPECT_EQ(g.clean().deleted_count, 0U);
  EXPECT_TRUE(g.tree.exists("system/plain"));
}

TEST(CleanTemp, FolderSwappedForALinkMidCleaningNeverLeadsOutside) {
  TempFilesFixture f;
  f.tree.text_file("outside/a.txt", "outside a");
  f.tree.text_file("outside/sub/b.txt", "outside b");
  // Fresh files keep the folders, so every round walks them again.
  f.fresh("system/swap/fresh");
  f.fresh("system/swap/sub/fresh");
  for (int i = 0; i < 50; ++i) {
    f.old("system/swap/f" + std::to_string(i));
    f.old("system/swap/sub/g" + std::to_string(i));
  }
  f.tree.symlink(f.tree.path("outside"), "link-to-outside");
  f.times("link-to-outside", 3600); // a fresh link stays, so the swapping goes on every round
  const std::string real = f.tree.path("system/swap");
  const std::string link = f.tree.path("link-to-outside");
  const std::string aside = f.tree.path("aside");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Puts the link where the folder was and back, for as long as the cleaning runs.
    for (;;) {
      rename(real.c_str(), aside.c_str());
      rename(link.c_str(), real.c_str());
      rename(real.c_str(), link.c_str());
      rename(aside.c_str(), real.c_str());
    }
  }
  for (int round = 0; round < 20; ++round) {
    f.clean();
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(f.tree.read("outside/a.txt"), "outside a");
  EXPECT_EQ(f.tree.read("outside/sub/b.txt"), "outside b");
}

TEST(CleanTemp, FolderThatIsALinkIsNotCleaned) {
  TempFilesFixture f;
  f.old("elsewhere/old");
  rmdir(f.tree.path("system").c_str());
  f.tree.symlink(f.tree.path("elsewhere"), "system");
  auto r = f.clean();
  EXPECT_EQ(r.deleted_count, 0U);
  EXPECT_TRUE(f.tree.exists("elsewhere/old"));
}

TEST(CleanTemp, UndeletableEntryIsReportedAndNotCounted) {
  TempFilesFixture f;
  const std::string locked = f.tree.file("system/locked", 5);
  f.old("system/free", 2);
  f.times("system/locked", 30 * kDay);
  if (!set_immutable(locked, true)) {
    GTEST_SKIP() << "this file system does not support the immutable flag";
  }
  const auto going = f.du({"system/free"});
  auto r = f.clean();
  set_immutable(locked, false);
  EXPECT_EQ(r.deleted_count, 1U);
  EXPECT_EQ(r.freed_space, going);
  EXPECT_EQ(r.errors, std::vector<std::string>{locked + ": Operation not permitted (os error 1)"});
  EXPECT_TRUE(f.tree.exists("system/locked"));
}

TEST(TempFolders, UserCacheSystemAndProcessTempEachOnce) {
  core::Places places;
  places.home = "/home/ann";
  places.cache_home = "/home/ann/.xdg-cache";
  places.temp = "/tmp/";
  places.system_temp = "/var/tmp";
  struct Case {
    std::string temp;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"/tmp/", {"/home/ann/.xdg-cache", "/var/tmp", "/tmp/"}},
      {"/var/tmp/", {"/home/ann/.xdg-cache", "/var/tmp"}},
      {"/home/ann/.xdg-cache/", {"/home/ann/.xdg-cache", "/var/tmp"}},
      {"relative/", {"/home/ann/.xdg-cache", "/var/tmp"}},
  };
  for (const auto& c : cases) {
    places.temp = c.temp;
    const auto folders = cmd::temp_folders(places);
    std::vector<std::string> paths;
    for (const auto& folder : folders) {
      paths.push_back(folder.path);
      EXPECT_EQ(folder.user_cache, folder.path == "/home/ann/.xdg-cache") << folder.path;
    }
    EXPECT_EQ(paths, c.expected) << c.temp;
  }
  places.temp = "/tmp/";
  places.cache_home = "";
  EXPECT_EQ(cmd::temp_folders(places).size(), 2U);
  EXPECT_FALSE(cmd::temp_folders(places).front().user_cache);
}

// Each folder in full, as du measures it: a file with two names once in its folder, and once in
// the totals when its names are in two folders.
TEST(GetTempInfo, MeasuresEachFolderInFullOnce) {
  TempFilesFixture f;
  f.tree.text_file("xdg-cache/a", std::string(10, 'a'));
  f.tree.text_file("xdg-cache/sub/b", std::string(20, 'b'));
  f.tree.text_file("xdg-cache/sub/deeper/c", std::string(40000, 'c'));
  ASSERT_EQ(link(f.tree.path("xdg-cache/a").c_str(), f.tree.path("xdg-cache/sub/a2").c_str()), 0);
  f.tree.file("home/.cache/not-the-cache", 1000);
  f.tree.text_file("home/var-tmp/s", std::string(100, 's'));
  ASSERT_EQ(link(f.tree.path("xdg-cache/sub/b").c_str(), f.tree.path("home/var-tmp/b2").c_str()),
            0);
  f.env.places.cache_home = f.tree.path("xdg-cache");
  // The process temp folder reached through a link to the user cache: the same folder.
  f.tree.symlink(f.tree.path("xdg-cache"), "tmp-link");
  f.env.places.temp = f.tree.path("tmp-link/");
  auto r = cmd::get_temp_info(f.env);
  ASSERT_TRUE(r.ok());
  const auto& info = r.value();
  ASSERT_EQ(info.details.size(), 2U);
  EXPECT_EQ(info.details[0].path, f.tree.path("xdg-cache"));
  EXPECT_EQ(info.details[0].size, 40030U);
  EXPECT_EQ(info.details[0].files, 3U);
  EXPECT_EQ(info.details[0].disk_size, du_bytes(f.tree.path("xdg-cache")));
  EXPECT_EQ(info.details[1].path, f.tree.path("home/var-tmp"));
  EXPECT_EQ(info.details[1].size, 120U);
  EXPECT_EQ(info.details[1].disk_size, du_bytes(f.tree.path("home/var-tmp")));
  EXPECT_EQ(info.total_size, 40130U);
  EXPECT_EQ(info.total_files, 4U);
  // du counts a file once across the folders it is given together.
  const auto both =
      run_process({"/usr/bin/du", "-csB1", f.tree.path("xdg-cache"), f.tree.path("home/var-tmp")});
  ASSERT_EQ(both.exit_code, 0);
  const auto total_line = both.out.substr(both.out.rfind('\n', both.out.size() - 2) + 1);
  EXPECT_EQ(info.total_disk_size, std::stoull(total_line));
}

TEST(CleanTempFiles, CleansTheUserCacheOfXdgAndTheProcessTempFolder) {
  TempFilesFixture f;
  f.env.places.cache_home = f.tree.path("xdg-cache");
  f.old("xdg-cache/old", 1);
  f.old("xdg-cache/evolution/mail.db", 1);
  f.old("home/.cache/not-the-cache", 10);
  f.old("home/tmp/old-proc", 100);
  f.fresh("home/tmp/fresh-proc", 1000);
  f.old("home/var-tmp/old-sys", 10000);
  const auto going = f.du({"xdg-cache/old", "home/tmp/old-proc", "home/var-tmp/old-sys"});
  auto r = cmd::clean_temp_files({}, f.env, nullptr);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().freed_space, going);
  EXPECT_EQ(r.value().deleted_count, 3U);
  EXPECT_FALSE(f.tree.exists("xdg-cache/old"));
  EXPECT_FALSE(f.tree.exists("home/tmp/old-proc"));
  EXPECT_FALSE(f.tree.exists("home/var-tmp/old-sys"));
  EXPECT_TRUE(f.tree.exists("xdg-cache/evolution/mail.db"));
  EXPECT_TRUE(f.tree.exists("home/.cache/not-the-cache"));
  EXPECT_TRUE(f.tree.exists("home/tmp/fresh-proc"));
}

// Unmounts on scope exit, before the fixture's tree is removed.
struct TmpfsAt {
  std::string target;
  bool mounted = false;
  explicit TmpfsAt(const std::string& where) : target(where) {
    mounted = mount("none", where.c_str(), "tmpfs", 0, "size=16m") == 0;
  }
  ~TmpfsAt() {
    if (mounted) {
      umount2(target.c_str(), MNT_DETACH);
    }
  }
  TmpfsAt(const TmpfsAt&) = delete;
  TmpfsAt& operator=(const TmpfsAt&) = delete;
};

// A file put in place of another of the same name: a new inode, never the old one's number
// reused, since the old file still exists while the new one is made.
void replace_file(TempTree& tree, const std::string& relative) {
  tree.file(relative + ".new", 3);
  ASSERT_EQ(std::rename(tree.path(relative + ".new").c_str(), tree.path(relative).c_str()), 0);
}

TEST(CleanTempPlan, ThePreviewRemovesNothingAndListsWhatTheCleaningRemoves) {
  TempFilesFixture f;
  f.old("system/loose", 5000);
  f.old("system/whole/a", 10);
  f.old("system/whole/sub/b", 20);
  f.fresh("home/.cache/browser/db-wal", 50);
  f.old("home/.cache/browser/old-entry", 7);
  f.times("home/.cache/browser", 30 * kDay);
  const auto disk = f.du({"system/loose", "system/whole", "home/.cache/browser/old-entry"});

  const auto plan = f.preview();
  for (const char* kept : {"system/loose", "system/whole/sub/b", "home/.cache/browser/old-entry"}) {
    EXPECT_TRUE(f.tree.exists(kept)) << kept;
  }
  EXPECT_EQ(plan.shown.action, "clean_temp");
  EXPECT_EQ(plan.shown.count, 3U); // the folder that goes whole counts once
  EXPECT_EQ(plan.shown.size, 5000U + 30U + 7U);
  EXPECT_EQ(plan.shown.disk_size, disk);
  ASSERT_EQ(plan.shown.items.size(), 3U);
  EXPECT_EQ(plan.shown.more, 0U);
  for (std::size_t i = 1; i < plan.shown.items.size(); ++i) {
    EXPECT_GE(plan.shown.items[i - 1].disk_size, plan.shown.items[i].disk_size);
  }
  const auto whole = std::find_if(plan.shown.items.begin(), plan.shown.items.end(),
                                  [&](const auto& item) { return item.name == "whole"; });
  ASSERT_NE(whole, plan.shown.items.end());
  EXPECT_EQ(whole->path, f.tree.path("system/whole"));
  EXPECT_EQ(whole->original_path, whole->path);
  EXPECT_TRUE(whole->is_dir);
  EXPECT_EQ(whole->size, 30U);
  EXPECT_EQ(whole->disk_size, du_bytes(f.tree.path("system/whole")));
  EXPECT_EQ(plan.entries.size(), 6U); // loose, whole, a, sub, b, old-entry

  const auto r = f.run(plan);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.deleted_count, plan.shown.count);
  EXPECT_EQ(r.freed_space, plan.shown.disk_size);
  EXPECT_EQ(r.moved_to_trash, 0U);
  for (const char* gone : {"system/loose", "system/whole", "home/.cache/browser/old-entry"}) {
    EXPECT_FALSE(f.tree.exists(gone)) << gone;
  }
  EXPECT_TRUE(f.tree.exists("home/.cache/browser/db-wal"));
}

// Whatever the preview did not see stays, old or not, and keeps the folders above it; an entry
// the preview saw is judged again and stays if it is no longer old.
TEST(CleanTempPlan, WhatAppearsOrChangesAfterThePreviewStays) {
  TempFilesFixture f;
  f.old("system/dir/a", 4);
  f.old("system/dir/b", 4);
  f.old("system/dir/sub/c", 4);
  f.old("system/other/x", 4);
  f.old("system/touched", 4);
  f.old("system/gone-meanwhile", 4);
  const auto plan = f.preview();
  EXPECT_EQ(plan.shown.count, 4U);

  f.old("system/dir/sub/late", 4); // as old as the rest, but new to the plan
  f.old("system/late-top", 4);
  replace_file(f.tree, "system/other/x");
  f.times("system/other/x", 3 * kDay);
  f.times("system/other", 3 * kDay);
  f.times("system/touched", 60);
  ASSERT_EQ(unlink(f.tree.path("system/gone-meanwhile").c_str()), 0);
  const auto going = f.du({"system/dir/a", "system/dir/b", "system/dir/sub/c"});

  const auto r = f.run(plan);
  EXPECT_TRUE(r.errors.empty());
  for (const char* kept :
       {"system/dir/sub/late", "system/late-top", "system/other/x", "system/touched"}) {
    EXPECT_TRUE(f.tree.exists(kept)) << kept;
  }
  for (const char* gone : {"system/dir/a", "system/dir/b", "system/dir/sub/c"}) {
    EXPECT_FALSE(f.tree.exists(gone)) << gone;
  }
  EXPECT_EQ(r.deleted_count, 3U); // a, b and c: their folders stay with what is new in them
  EXPECT_EQ(r.freed_space, going);
}

// A name whose file keeps another name frees nothing; two names both removed free it once.
TEST(CleanTempPlan, AHardLinkWhoseOtherNameStaysFreesNothing) {
  TempFilesFixture f;
  f.old("system/shared", 20000);
  ASSERT_EQ(link(f.tree.path("system/shared").c_str(), f.tree.path("elsewhere").c_str()), 0);
  f.old("system/pair-a", 30000);
  ASSERT_EQ(link(f.tree.path("system/pair-a").c_str(), f.tree.path("system/pair-b").c_str()), 0);
  const std::uint64_t pair = allocated_bytes(f.tree.path("system/pair-a"));
  ASSERT_GT(pair, 0U);
  const auto plan = f.preview();
  EXPECT_EQ(plan.shown.count, 3U);
  EXPECT_EQ(plan.shown.disk_size, pair);
  const auto r = f.run(plan);
  EXPECT_EQ(r.deleted_count, 3U);
  EXPECT_EQ(r.freed_space, pair);
  EXPECT_FALSE(f.tree.exists("system/pair-a"));
  EXPECT_FALSE(f.tree.exists("system/pair-b"));
  EXPECT_EQ(link_count(f.tree.path("elsewhere")), 1U);
  EXPECT_EQ(f.tree.read("elsewhere").size(), 20000U);
}

// On a file system of its own nothing else writes to, what the cleaning says it freed is what
// the file system's free count gained, and what the preview promised.
TEST(CleanTempPlan, FreedIsWhatTheFileSystemGained) {
  TempFilesFixture f;
  TmpfsAt volume(f.tree.path("system"));
  if (!volume.mounted) {
    GTEST_SKIP() << "this machine refuses mount: " << std::strerror(errno);
  }
  f.tree.text_file("system/big", std::string(std::size_t{3} << 20, 'x')); // written, not sparse
  f.times("system/big", 3 * kDay);
  f.old("system/small", 100);
  f.old("system/folder/a", 70000);
  f.old("system/folder/deep/b", 5000);
  f.fresh("system/busy/fresh", 9000);
  f.old("system/busy/old", 12000);
  f.times("system/busy", 30 * kDay);
  // Its other name is in a folder the system's exclusions keep.
  f.exclusions = {{f.tree.path("system/keep"), 'x', false}};
  f.old("system/linked", 40000);
  f.tree.dir("system/keep");
  ASSERT_EQ(link(f.tree.path("system/linked").c_str(), f.tree.path("system/keep/name").c_str()), 0);
  const auto plan = f.preview();
  const std::uint64_t before = free_bytes(f.tree.path("system"));
  const auto r = f.run(plan);
  const std::uint64_t after = free_bytes(f.tree.path("system"));
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(f.tree.exists("system/busy/fresh"));
  EXPECT_FALSE(f.tree.exists("system/linked"));
  EXPECT_EQ(link_count(f.tree.path("system/keep/name")), 1U);
  EXPECT_EQ(r.freed_space, after - before);
  EXPECT_EQ(r.freed_space, plan.shown.disk_size);
  EXPECT_GT(r.freed_space, std::uint64_t{3} << 20);
}

// In the window a plan is named, runs once and gives way to the next preview; the terminal keeps
// no plan and cleans in one go without one.
TEST(CleanTempFiles, APlanRunsOnceAndOnlyInTheRecordThatKeptIt) {
  TempFilesFixture f;
  f.env.places.cache_home = f.tree.path("xdg-cache");
  f.old("xdg-cache/first", 10);
  cmd::ReportedItems window;
  const auto call = [&](const char* name, const nlohmann::json& args,
                        cmd::ReportedItems* record) -> core::Result<nlohmann::json> {
    auto answer = cmd::dispatch(name, args, f.env, record);
    if (!answer || !answer->ok()) {
      return core::fail(answer ? answer->error().text : "not found");
    }
    return nlohmann::json::parse(answer->value());
  };
  const auto replaced = call("preview_clean_temp", nlohmann::json::object(), &window);
  ASSERT_TRUE(replaced.ok()) << replaced.error().text;
  const auto plan = call("preview_clean_temp", nlohmann::json::object(), &window);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan.value()["count"], 1);
  EXPECT_EQ(plan.value()["items"][0]["path"], f.tree.path("xdg-cache/first"));
  const auto replaced_id = replaced.value()["plan_id"].get<std::uint64_t>();
  const auto id = plan.value()["plan_id"].get<std::uint64_t>();
  EXPECT_NE(id, replaced_id);

  const auto unnamed = call("clean_temp_files", nlohmann::json::object(), &window);
  ASSERT_FALSE(unnamed.ok());
  EXPECT_EQ(unnamed.error().text, "invalid args `planId` for command `clean_temp_files`: command "
                                  "clean_temp_files missing required key planId");
  const auto stale = call("clean_temp_files", {{"planId", replaced_id}}, &window);
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().text, cmd::kPlanNotCurrent);
  EXPECT_TRUE(f.tree.exists("xdg-cache/first"));

  f.old("xdg-cache/second", 10);
  const auto ran = call("clean_temp_files", {{"planId", id}}, &window);
  ASSERT_TRUE(ran.ok()) << ran.error().text;
  EXPECT_EQ(ran.value()["deleted_count"], 1);
  EXPECT_FALSE(f.tree.exists("xdg-cache/first"));
  EXPECT_TRUE(f.tree.exists("xdg-cache/second"));
  const auto again = call("clean_temp_files", {{"planId", id}}, &window);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text, cmd::kPlanNotCurrent);
  EXPECT_TRUE(f.tree.exists("xdg-cache/second"));

  const auto named_in_terminal = call("clean_temp_files", {{"planId", id}}, nullptr);
  ASSERT_FALSE(named_in_terminal.ok());
  EXPECT_EQ(named_in_terminal.error().text, cmd::kPlanNotCurrent);
  const auto terminal_plan = call("preview_clean_temp", nlohmann::json::object(), nullptr);
  ASSERT_TRUE(terminal_plan.ok());
  EXPECT_GT(terminal_plan.value()["plan_id"].get<std::uint64_t>(), 0U);
  const auto in_one_go = call("clean_temp_files", nlohmann::json::object(), nullptr);
  ASSERT_TRUE(in_one_go.ok());
  EXPECT_EQ(in_one_go.value()["deleted_count"], 1);
  EXPECT_FALSE(f.tree.exists("xdg-cache/second"));
}

} // namespace
} // namespace cindral::test
