// Temp cleaning on fixture folders (never the machine's /var/tmp): the one-day cutoff, old
// folders removed whole, what must survive (kept names, mount points, other users' entries, link
// targets) and the measuring of get_temp_info.
#include "commands/commands.hpp"
#include "commands/temp_files.hpp"
#include "support/temp_tree.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace cindral::test {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86400;

struct Fixture {
  TempTree tree;
  core::Env env = env_for_home(tree.path("home"), std::chrono::system_clock::from_time_t(kNow));
  std::vector<cmd::TempFolderToClean> folders = {{tree.path("home/.cache"), true},
                                                 {tree.path("system"), false}};
  void aged(const std::string& relative, std::int64_t age, std::uint64_t size = 1) {
    tree.file(relative, size);
    tree.set_times(relative, kNow - age, kNow - age);
  }
  core::DeleteResult clean() { return cmd::clean_temp_folders(folders, env); }
};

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

TEST(CleanTemp, OldFolderGoesWholeWithANewFileInside) {
  Fixture f;
  f.tree.file("system/old-dir/new-file", 7);
  f.tree.file("system/old-dir/sub/f", 3);
  f.tree.set_times("system/old-dir", kNow - 3 * kDay, kNow - 3 * kDay);
  auto r = f.clean();
  EXPECT_EQ(r.deleted_count, 1U);
  EXPECT_EQ(r.freed_space, 10U);
  EXPECT_FALSE(f.tree.exists("system/old-dir"));
}

TEST(CleanTemp, WhatMustSurvive) {
  Fixture f;
  f.tree.text_file("outside/keep.txt", "outside bytes");
  f.aged("home/.cache/JetBrains/history", 30 * kDay);
  f.tree.set_times("home/.cache/JetBrains", kNow - 30 * kDay, kNow - 30 * kDay);
  f.aged("system/JetBrains", 30 * kDay); // kept only in the user cache
  f.tree.symlink(f.tree.path("outside"), "home/.cache/old-link");
  f.tree.set_times("home/.cache/old-link", kNow - 30 * kDay, kNow - 30 * kDay);
  f.aged("home/.cache/not-mine", 30 * kDay);
  ASSERT_EQ(lchown(f.tree.path("home/.cache/not-mine").c_str(), getuid() + 1, getgid()) == 0 ||
                getuid() != 0,
            true);
  auto r = f.clean();
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(f.tree.exists("home/.cache/JetBrains/history"));
  EXPECT_FALSE(f.tree.exists("system/JetBrains"));
  EXPECT_FALSE(f.tree.exists("home/.cache/old-link"));
  EXPECT_EQ(f.tree.read("outside/keep.txt"), "outside bytes");
  if (getuid() == 0) {
    EXPECT_TRUE(f.tree.exists("home/.cache/not-mine"));
  }
}

TEST(CleanTemp, OldMountPointInTheUserCacheSurvives) {
  Fixture f;
  const std::string portal = f.tree.dir("home/.cache/portal");
  if (mount("none", portal.c_str(), "tmpfs", 0, nullptr) != 0) {
    GTEST_SKIP() << "this machine refuses mount";
  }
  f.tree.text_file("home/.cache/portal/document", "user document");
  f.tree.set_times("home/.cache/portal", kNow - 30 * kDay, kNow - 30 * kDay);
  auto r = f.clean();
  EXPECT_EQ(f.tree.read("home/.cache/portal/document"), "user document");
  umount2(portal.c_str(), MNT_DETACH);
  EXPECT_EQ(r.deleted_count, 0U);
  EXPECT_TRUE(r.errors.empty());
}

TEST(CleanTemp, FolderThatIsALinkIsNotCleaned) {
  Fixture f;
  f.aged("elsewhere/old", 30 * kDay);
  f.tree.symlink(f.tree.path("elsewhere"), "system");
  auto r = f.clean();
  EXPECT_EQ(r.deleted_count, 0U);
  EXPECT_TRUE(f.tree.exists("elsewhere/old"));
}

TEST(CleanTemp, UndeletableEntryIsReportedAndNotCounted) {
  Fixture f;
  const std::string locked = f.tree.file("system/locked", 5);
  f.aged("system/free", 30 * kDay);
  f.tree.set_times("system/locked", kNow - 30 * kDay, kNow - 30 * kDay);
  int fd = open(locked.c_str(), O_RDONLY);
  int flags = 0;
  const bool immutable = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (!immutable) {
    close(fd);
    GTEST_SKIP() << "this file system does not support the immutable flag";
  }
  auto r = f.clean();
  flags &= ~FS_IMMUTABLE_FL;
  ioctl(fd, FS_IOC_SETFLAGS, &flags);
  close(fd);
  EXPECT_EQ(r.deleted_count, 1U);
  EXPECT_EQ(r.errors, std::vector<std::string>{locked + ": Operation not permitted (os error 1)"});
  EXPECT_TRUE(f.tree.exists("system/locked"));
}

TEST(TempFolders, WhichAreMeasuredAndWhichCleaned) {
  core::Places places;
  places.home = "/home/ann";
  places.temp = "/tmp/";
  places.system_temp = "/var/tmp";
  EXPECT_EQ(cmd::temp_folders_to_measure(places),
            (std::vector<std::string>{"/home/ann/.cache", "/var/tmp", "/tmp/"}));
  const auto cleaned = cmd::temp_folders_to_clean(places);
  ASSERT_EQ(cleaned.size(), 2U);
  EXPECT_EQ(cleaned[0].path, "/home/ann/.cache");
  EXPECT_TRUE(cleaned[0].user_cache);
  EXPECT_EQ(cleaned[1].path, "/var/tmp");
  places.home = "";
  EXPECT_EQ(cmd::temp_folders_to_clean(places).size(), 1U); // never a folder relative to here
}

TEST(GetTempInfo, MeasuresTwoLevelsAndCountsAFolderTwiceWhenListedTwice) {
  Fixture f;
  f.tree.file("home/.cache/a", 10);
  f.tree.file("home/.cache/sub/b", 20);
  f.tree.file("home/.cache/sub/deeper/c", 40);
  f.env.places.temp = f.tree.path("home/.cache/");
  auto r = cmd::get_temp_info(f.env);
  ASSERT_TRUE(r.ok());
  const auto& info = r.value();
  ASSERT_GE(info.details.size(), 2U);
  EXPECT_EQ(info.details.front().path, f.tree.path("home/.cache"));
  EXPECT_EQ(info.details.front().size, 30U);
  EXPECT_EQ(info.details.front().files, 2U);
  EXPECT_EQ(info.details.back().path, f.tree.path("home/.cache/"));
  EXPECT_EQ(info.details.back().size, 30U);
  std::uint64_t total = 0;
  for (const auto& d : info.details) {
    total += d.size;
  }
  EXPECT_EQ(info.total_size, total);
}

} // namespace
} // namespace cindral::test
