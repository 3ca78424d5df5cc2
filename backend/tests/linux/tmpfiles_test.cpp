// The system's temp-cleaning exclusions read from fixture tmpfiles.d folders: which lines keep
// what, how same-named files shadow each other, specifiers that are expanded and ones that must
// widen a pattern rather than narrow it; and the look at an entry that finds sockets, pipes and
// locked folders.
#include "platform/temp_exclusions.hpp"
#include "support/temp_tree.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace cindral::test {
namespace {

using platform::TempKeep;

constexpr const char* kBoot = "6847a4e245f342b4a468d773999c9e9e";

struct Config {
  TempTree tree;
  // The three fixture folders are listed from strongest to weakest, matching the /etc, /run,
  // /usr/lib order the system source is expected to use; every `%b` in a pattern expands to kBoot.
  platform::TempExclusionSource source{
      {tree.path("etc"), tree.path("run"), tree.path("usr-lib")}, kBoot, ""};
  // The first folder of `relative` (etc, run or usr-lib) picks which of the three folders the file
  // is shadowed by or shadows.
  void conf(const std::string& relative, const std::string& text) {
    tree.text_file(relative, text);
  }
  // Reads the folders anew on each call, so files written after an earlier read still count.
  std::vector<platform::TempExclusion> read() const {
    return platform::read_temp_exclusions(source);
  }
};

TEST(TmpfilesExclusions, WhatEachLineKeeps) {
  Config c;
  // One line per rule under test: line types that keep (x, X, their `!` forms, d, D, r!), quoting,
  // a `\x2d` escape, a relative path and an unterminated quote that are both dropped, and the
  // specifiers %b, %m, %u and %%.
  c.conf("usr-lib/tmp.conf", "# comment\n"
                             "D /tmp 1777 root root -\n"
                             "x /tmp/systemd-private-%b-*\n"
                             "X /tmp/systemd-private-%b-*/tmp\n"
                             "X /var/tmp/own-dir\n"
                             "x! /var/tmp/boot-only\n"
                             "  x   \"/var/tmp/with space\"\n"
                             "x /var/tmp/hex\\x2dname\n"
                             "x relative/ignored\n"
                             "x \"/var/tmp/unterminated\n"
                             "x /var/tmp/machine-%m\n"
                             "x /var/tmp/%u-%%-sock\n"
                             "d /var/tmp/service-state 0755 root root -\n"
                             "r! /tmp/.X[0-9]*-lock\n");
  const auto exclusions = c.read();
  struct Case {
    const char* path;
    TempKeep keep;
  };
  const std::string booted = std::string("/tmp/systemd-private-") + kBoot + "-a.service-XyZ";
  const std::string booted_tmp = booted + "/tmp";
  // WithContents keeps an entry and all below it; Itself keeps only the named folder, so its
  // contents stay cleanable; No keeps nothing.
  const Case cases[] = {
      {"/tmp", TempKeep::WithContents}, // a line of its own; never a cleaned entry, see below
      {booted.c_str(), TempKeep::WithContents},
      {"/tmp/systemd-private-00000000000000000000000000000000-a.service-XyZ", TempKeep::No},
      // The line on the path itself; the x on its parent keeps it already in a cleaning.
      {booted_tmp.c_str(), TempKeep::Itself},
      {"/var/tmp/own-dir", TempKeep::Itself},
      {"/var/tmp/own-dir/inside", TempKeep::No},
      {"/var/tmp/boot-only", TempKeep::WithContents},
      {"/var/tmp/with space", TempKeep::WithContents},
      {"/var/tmp/hex-name", TempKeep::WithContents},
      {"/var/tmp/relative/ignored", TempKeep::No},
      {"/var/tmp/unterminated", TempKeep::No},
      // No machine id known: any one, within one folder level.
      {"/var/tmp/machine-3d1219c7c4c5404aaa1f6d2a48adfda4", TempKeep::WithContents},
      {"/var/tmp/machine-x/y", TempKeep::No},
      // %u is not expanded: it stands for anything, across folders too.
      {"/var/tmp/root-%-sock", TempKeep::WithContents},
      {"/var/tmp/a/b/c-%-sock", TempKeep::WithContents},
      {"/var/tmp/root-x-sock", TempKeep::No},
      {"/var/tmp/service-state", TempKeep::WithContents},
      {"/tmp/.X0-lock", TempKeep::WithContents},
      {"/tmp/.Xa-lock", TempKeep::No},
      {"/tmp/anything-else", TempKeep::No},
  };
  // Each path is checked on its own against the whole list, so one case's answer never depends on
  // another case.
  for (const auto& k : cases) {
    EXPECT_EQ(platform::temp_exclusion_for(exclusions, k.path), k.keep) << k.path;
  }
}

TEST(TmpfilesExclusions, LaterFoldersAreShadowedByName) {
  Config c;
  c.conf("usr-lib/a.conf", "x /var/tmp/from-usr-lib\n");
  c.conf("run/a.conf", "x /var/tmp/from-run\n");
  c.conf("etc/a.conf", "x /var/tmp/from-etc\n");
  c.conf("run/b.conf", "x /var/tmp/b-from-run\n");
  c.conf("usr-lib/b.conf", "x /var/tmp/b-from-usr-lib\n");
  c.conf("usr-lib/c.conf", "x /var/tmp/c\n");
  c.conf("etc/c.conf.disabled", "x /var/tmp/not-a-conf\n");
  const auto exclusions = c.read();
  // For a.conf the etc copy wins over run and usr-lib; for b.conf the run copy wins over usr-lib;
  // c.conf exists only in usr-lib and is read; a name not ending in .conf is never read.
  const std::pair<const char*, bool> cases[] = {
      {"/var/tmp/from-etc", true},        {"/var/tmp/from-run", false},
      {"/var/tmp/from-usr-lib", false},   {"/var/tmp/b-from-run", true},
      {"/var/tmp/b-from-usr-lib", false}, {"/var/tmp/c", true},
      {"/var/tmp/not-a-conf", false},
  };
  for (const auto& [path, kept] : cases) {
    EXPECT_EQ(platform::temp_exclusion_for(exclusions, path) == TempKeep::WithContents, kept)
        << path;
  }
}

TEST(TmpfilesExclusions, AnEmptyFileMasksTheSameName) {
  Config c;
  c.conf("usr-lib/tmp.conf", "x /var/tmp/kept\n");
  // An empty file of the same name in a stronger folder masks the whole weaker file, so no
  // exclusion is left at all.
  c.conf("etc/tmp.conf", "");
  EXPECT_TRUE(c.read().empty());
}

TEST(TmpfilesExclusions, UnknownBootIdStillMatchesEveryBoot) {
  Config c;
  // With no boot id, `%b` must match any id rather than none, so a service folder of this boot
  // stays kept.
  c.source.boot_id = "";
  c.conf("usr-lib/tmp.conf", "x /tmp/systemd-private-%b-*\n");
  const auto exclusions = c.read();
  EXPECT_EQ(
      platform::temp_exclusion_for(exclusions, std::string("/tmp/systemd-private-") + kBoot + "-x"),
      TempKeep::WithContents);
}

TEST(TmpfilesExclusions, SystemSourceKnowsThisBoot) {
  // Reads the running machine, so the boot id must come out as 32 characters.
  const auto source = platform::system_temp_exclusion_source();
  EXPECT_EQ(source.boot_id.size(), 32U);
  EXPECT_EQ(source.folders.front(), "/etc/tmpfiles.d");
  EXPECT_EQ(source.folders.back(), "/usr/lib/tmpfiles.d");
}

TEST(TmpfilesExclusions, CleanedFolderExcludedOnlyByAnXLineOnItOrAbove) {
  Config c;
  // Only the x line keeps a cleaned folder; a D line with an age and an X line on the folder
  // itself exclude nothing.
  c.conf("usr-lib/a.conf", "D /srv/tmp 1777 root root 10d\nX /srv/half\nx /data\n");
  const auto exclusions = c.read();
  EXPECT_FALSE(platform::temp_folder_excluded(exclusions, "/srv/tmp"));
  EXPECT_FALSE(platform::temp_folder_excluded(exclusions, "/srv/half/"));
  EXPECT_TRUE(platform::temp_folder_excluded(exclusions, "/data"));
  EXPECT_TRUE(platform::temp_folder_excluded(exclusions, "/data/tmp/"));
  // The match is by whole path component: /data excludes /data/tmp but not /database.
  EXPECT_FALSE(platform::temp_folder_excluded(exclusions, "/database"));
}

TEST(TempEntryLook, InUseKindsAndLockedFolders) {
  TempTree tree;
  using Kind = platform::TempEntry::Kind;
  tree.file("file", 3);
  tree.dir("folder");
  tree.symlink("/", "link");
  ASSERT_EQ(mkfifo(tree.path("pipe").c_str(), 0600), 0);
  // A bound Unix socket and the fifo made above are the kinds a cleaner must treat as in use.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = tree.path("sock");
  // The zeroed address keeps a terminating NUL only while the path is shorter than sun_path.
  ASSERT_LT(sock_path.size(), sizeof(address.sun_path));
  sock_path.copy(address.sun_path, sock_path.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const std::pair<const char*, Kind> cases[] = {
      {"file", Kind::Other}, {"folder", Kind::Folder}, {"link", Kind::Other},
      {"pipe", Kind::InUse}, {"sock", Kind::InUse},    {"missing", Kind::Missing},
  };
  for (const auto& [name, kind] : cases) {
    // Files and links both read as Other; the link aims at / to show it is not followed.
    EXPECT_EQ(platform::look_at_temp_entry(tree.path(name), true).kind, kind) << name;
  }
  close(sock);

  EXPECT_FALSE(platform::look_at_temp_entry(tree.path("folder"), true).locked);
  const int held = open(tree.path("folder").c_str(), O_RDONLY | O_DIRECTORY);
  // A shared flock on the folder is what `locked` detects, and only when the second argument asks
  // for it.
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  EXPECT_TRUE(platform::look_at_temp_entry(tree.path("folder"), true).locked);
  // With the second argument false the lock is not looked at, so `locked` stays false while the
  // lock is held.
  EXPECT_FALSE(platform::look_at_temp_entry(tree.path("folder"), false).locked);
  close(held);
  // Closing the descriptor drops the lock, so the same look answers false again.
  EXPECT_FALSE(platform::look_at_temp_entry(tree.path("folder"), true).locked);
}

} // namespace
} // namespace cindral::test
