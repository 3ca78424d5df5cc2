// Temp cleaning on fixture folders (never the machine's /var/tmp): the one-day cutoff over
// modification and status-change times, folders judged by everything inside them, what must
// survive (fresh files inside old folders, other users' entries, kept names, mount points, link
// targets, sockets, locked folders, the system's exclusions) and the folders measured and
// cleaned.
//
// Status-change times cannot be set back, so most tests run the cleaning with a clock two days
// ahead of the file system's: whatever a test makes is then two days old unless it is given a
// later modification time.
#include "commands/commands.hpp"
#include "commands/temp_files.hpp"
#include "support/file_flags.hpp"
#include "support/temp_tree.hpp"

#include <csignal>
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

constexpr std::int64_t kDay = 86400;
constexpr std::uint32_t kOtherUid = 65534;

std::int64_t real_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct Fixture {
  TempTree tree;
  std::int64_t now = real_now() + 2 * kDay;
  core::Env env = env_for_home(tree.path("home"), std::chrono::system_clock::from_time_t(now));
  std::vector<cmd::TempFolderToClean> folders = {{tree.path("home/.cache"), true},
                                                 {tree.path("system"), false}};
  std::vector<platform::TempExclusion> exclusions;

  Fixture() {
    tree.dir("home/.cache");
    tree.dir("system");
  }
  // A file last written `age` seconds before the cleaning's now.
  void aged(const std::string& relative, std::int64_t age, std::uint64_t size = 1) {
    tree.file(relative, size);
    times(relative, age);
  }
  void times(const std::string& relative, std::int64_t age) {
    tree.set_times(relative, now - age, now - age);
  }
  void fresh(const std::string& relative, std::uint64_t size = 1) { aged(relative, 3600, size); }
  void old(const std::string& relative, std::uint64_t size = 1) { aged(relative, 3 * kDay, size); }
  core::DeleteResult clean() { return cmd::clean_temp_folders(folders, exclusions, env); }
};

bool can_chown() {
  return geteuid() == 0;
}

TEST(CleanTemp, CutoffIsStrictlyMoreThanOneDay) {
  Fixture f;
  f.aged("home/.cache/exactly-a-day", kDay, 10);
  f.aged("home/.cache/a-second-more", kDay + 1, 100);
  f.aged("home/.cache/twelve-hours", kDay / 2, 1000);
  f.aged("system/two-days", 2 * kDay, 10000);
  f.aged("system/in-the-future", -kDay, 3);
  auto r = f.clean();
  EXPECT_EQ(r.deleted_count, 2U);
  EXPECT_EQ(r.freed_space, 10100U);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(f.tree.exists("home/.cache/exactly-a-day"));
  EXPECT_TRUE(f.tree.exists("home/.cache/twelve-hours"));
  EXPECT_TRUE(f.tree.exists("system/in-the-future"));
  EXPECT_FALSE(f.tree.exists("home/.cache/a-second-more"));
  EXPECT_FALSE(f.tree.exists("system/two-days"));
}

TEST(CleanTemp, AnEntryChangedWithinTheDayStaysWhateverItsWriteTime) {
  Fixture f;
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
  Fixture f;
  f.fresh("home/.cache/browser/db-wal", 50);
  f.old("home/.cache/browser/old-entry", 7);
  f.old("home/.cache/browser/sub/old", 3);
  f.fresh("home/.cache/browser/sub2/deep/fresh", 60);
  f.old("home/.cache/browser/sub2/deep/old", 5);
  f.times("home/.cache/browser", 30 * kDay);
  auto r = f.clean();
  EXPECT_TRUE(r.errors.empty());
  for (const char* kept : {"browser", "browser/db-wal", "browser/sub2/deep/fresh"}) {
    EXPECT_TRUE(f.tree.exists(std::string("home/.cache/") + kept)) << kept;
  }
  for (const char* gone : {"browser/old-entry", "browser/sub", "browser/sub2/deep/old"}) {
    EXPECT_FALSE(f.tree.exists(std::string("home/.cache/") + gone)) << gone;
  }
  EXPECT_EQ(r.deleted_count, 4U); // old-entry, sub/old, sub, deep/old
  EXPECT_EQ(r.freed_space, 15U);
}

TEST(CleanTemp, FolderWhollyOldGoesWhole) {
  Fixture f;
  f.old("system/all-old/a", 5);
  f.old("system/all-old/sub/b", 6);
  f.old("system/all-old/sub/deeper/c", 7);
  f.tree.symlink("/", "system/all-old/sub/root-link");
  auto r = f.clean();
  EXPECT_TRUE(r.errors.empty());
  EXPECT_FALSE(f.tree.exists("system/all-old"));
  EXPECT_EQ(r.deleted_count, 7U); // three files, a link and three folders
  EXPECT_EQ(r.freed_space, 18U + 1U);
}

TEST(CleanTemp, FreshFolderLosesItsOldEntries) {
  Fixture f;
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
  Fixture f;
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
  auto r = f.clean();
  EXPECT_TRUE(r.errors.empty());
  for (const char* kept : {"system/mixed/theirs", "system/their-dir/mine-inside",
                           "system/mixed/their-sub/mine-below", "home/.cache/not-mine"}) {
    EXPECT_TRUE(f.tree.exists(kept)) << kept;
  }
  EXPECT_FALSE(f.tree.exists("system/mixed/mine"));
  EXPECT_EQ(r.deleted_count, 1U);
  EXPECT_EQ(r.freed_space, 5U);
}

TEST(CleanTemp, WhatMustSurvive) {
  Fixture f;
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
  Fixture f;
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
  Fixture f;
  f.tree.file("system/read-today", 5);
  f.tree.set_times("system/read-today", f.now - 3 * kDay, f.now - 3600);
  f.old("system/read-long-ago", 6);
  auto r = f.clean();
  EXPECT_TRUE(f.tree.exists("system/read-today"));
  EXPECT_FALSE(f.tree.exists("system/read-long-ago"));
  EXPECT_EQ(r.freed_space, 6U);
}

TEST(CleanTemp, MountPointsAreNeverEnteredNorRemoved) {
  Fixture f;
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
  Fixture f;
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
  auto r = f.clean();
  EXPECT_TRUE(r.errors.empty());
  for (const char* kept : {"system/service-a/state/file", "system/half-kept",
                           "system/deep/one/inner/file", "system/own-line/file"}) {
    EXPECT_TRUE(f.tree.exists(kept)) << kept;
  }
  for (const char* gone : {"system/half-kept/old", "system/deep/one/other", "system/plain"}) {
    EXPECT_FALSE(f.tree.exists(gone)) << gone;
  }
  EXPECT_EQ(r.freed_space, 15U);

  // An x line on the cleaned folder itself, or above it, keeps all of it.
  Fixture g;
  g.exclusions = {{g.tree.root(), 'x', false}};
  g.old("system/plain");
  EXPECT_EQ(g.clean().deleted_count, 0U);
  EXPECT_TRUE(g.tree.exists("system/plain"));
}

TEST(CleanTemp, FolderSwappedForALinkMidCleaningNeverLeadsOutside) {
  Fixture f;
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
  Fixture f;
  f.old("elsewhere/old");
  rmdir(f.tree.path("system").c_str());
  f.tree.symlink(f.tree.path("elsewhere"), "system");
  auto r = f.clean();
  EXPECT_EQ(r.deleted_count, 0U);
  EXPECT_TRUE(f.tree.exists("elsewhere/old"));
}

TEST(CleanTemp, UndeletableEntryIsReportedAndNotCounted) {
  Fixture f;
  const std::string locked = f.tree.file("system/locked", 5);
  f.old("system/free", 2);
  f.times("system/locked", 30 * kDay);
  if (!set_immutable(locked, true)) {
    GTEST_SKIP() << "this file system does not support the immutable flag";
  }
  auto r = f.clean();
  set_immutable(locked, false);
  EXPECT_EQ(r.deleted_count, 1U);
  EXPECT_EQ(r.freed_space, 2U);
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

TEST(GetTempInfo, MeasuresTwoLevelsOfEachFolderOnce) {
  Fixture f;
  f.tree.file("xdg-cache/a", 10);
  f.tree.file("xdg-cache/sub/b", 20);
  f.tree.file("xdg-cache/sub/deeper/c", 40);
  f.tree.file("home/.cache/not-the-cache", 1000);
  f.tree.file("home/var-tmp/s", 100);
  f.env.places.cache_home = f.tree.path("xdg-cache");
  // The process temp folder reached through a link to the user cache: the same folder.
  f.tree.symlink(f.tree.path("xdg-cache"), "tmp-link");
  f.env.places.temp = f.tree.path("tmp-link/");
  auto r = cmd::get_temp_info(f.env);
  ASSERT_TRUE(r.ok());
  const auto& info = r.value();
  ASSERT_EQ(info.details.size(), 2U);
  EXPECT_EQ(info.details[0].path, f.tree.path("xdg-cache"));
  EXPECT_EQ(info.details[0].size, 30U);
  EXPECT_EQ(info.details[0].files, 2U);
  EXPECT_EQ(info.details[1].path, f.tree.path("home/var-tmp"));
  EXPECT_EQ(info.total_size, 130U);
  EXPECT_EQ(info.total_files, 3U);
}

TEST(CleanTempFiles, CleansTheUserCacheOfXdgAndTheProcessTempFolder) {
  Fixture f;
  f.env.places.cache_home = f.tree.path("xdg-cache");
  f.old("xdg-cache/old", 1);
  f.old("xdg-cache/evolution/mail.db", 1);
  f.old("home/.cache/not-the-cache", 10);
  f.old("home/tmp/old-proc", 100);
  f.fresh("home/tmp/fresh-proc", 1000);
  f.old("home/var-tmp/old-sys", 10000);
  auto r = cmd::clean_temp_files(f.env);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().freed_space, 10101U);
  EXPECT_EQ(r.value().deleted_count, 3U);
  EXPECT_FALSE(f.tree.exists("xdg-cache/old"));
  EXPECT_FALSE(f.tree.exists("home/tmp/old-proc"));
  EXPECT_FALSE(f.tree.exists("home/var-tmp/old-sys"));
  EXPECT_TRUE(f.tree.exists("xdg-cache/evolution/mail.db"));
  EXPECT_TRUE(f.tree.exists("home/.cache/not-the-cache"));
  EXPECT_TRUE(f.tree.exists("home/tmp/fresh-proc"));
}

} // namespace
} // namespace cindral::test
