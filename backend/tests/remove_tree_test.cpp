// The removal engine on real trees: what goes, what must survive (link targets, siblings, other
// file systems), races injected through the listing hook, depth, refusals and partial failures.
#include "core/remove_tree.hpp"
#include "support/disk_usage.hpp"
#include "support/file_flags.hpp"
#include "support/temp_tree.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <set>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace cindral::test {
namespace {

namespace fs = std::filesystem;
using core::RemovalReport;
using core::remove_tree;
using core::RemoveOptions;

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Unmounts on scope exit, so the fixture's own cleanup never reaches into the mount.
struct MountGuard {
  std::string target;
  bool mounted = false;
  MountGuard(const std::string& source, const std::string& where, const char* type,
             unsigned long flags)
      : target(where) {
    mounted = mount(source.c_str(), where.c_str(), type, flags, nullptr) == 0;
  }
  ~MountGuard() {
    if (mounted) {
      umount2(target.c_str(), MNT_DETACH);
    }
  }
  MountGuard(const MountGuard&) = delete;
  MountGuard& operator=(const MountGuard&) = delete;
};

// Root passes every permission check; the child drops the capabilities that let it, so mode
// bits bite as they would for a desktop user. The report comes back one line per field.
RemovalReport in_child_without_dac(const std::function<RemovalReport()>& body) {
  int channel[2];
  if (pipe(channel) != 0) {
    return {};
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (syscall(SYS_capget, &header, caps) == 0) {
      for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        caps[cap / 32].effective &= ~(1U << (cap % 32));
        caps[cap / 32].permitted &= ~(1U << (cap % 32));
      }
      syscall(SYS_capset, &header, caps);
    }
    RemovalReport report = body();
    std::ostringstream out;
    out << report.removed << "\n" << report.start_removed << "\n";
    for (const auto& error : report.errors) {
      out << error << "\n";
    }
    const std::string text = out.str();
    [[maybe_unused]] auto written = write(channel[1], text.data(), text.size());
    _exit(0);
  }
  close(channel[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  waitpid(pid, nullptr, 0);
  RemovalReport report;
  std::istringstream in(text);
  std::string line;
  if (std::getline(in, line)) {
    report.removed = std::stoull(line);
  }
  if (std::getline(in, line)) {
    report.start_removed = line == "1";
  }
  while (std::getline(in, line)) {
    report.errors.push_back(line);
  }
  return report;
}

// The shared fixture: a start folder "victim" beside "outside" material that links point at.
struct RemoveTreeFixture {
  TempTree tree;
  std::string start = tree.path("victim");
  RemoveTreeFixture() {
    tree.text_file("outside/keep.txt", "outside bytes");
    tree.text_file("outside/dir/deep.txt", "deep outside");
    tree.text_file("sibling.txt", "sibling bytes");
  }
  void expect_outside_intact() const {
    EXPECT_EQ(tree.read("outside/keep.txt"), "outside bytes");
    EXPECT_EQ(tree.read("outside/dir/deep.txt"), "deep outside");
    EXPECT_EQ(tree.read("sibling.txt"), "sibling bytes");
  }
};

TEST(RemoveTree, RemovesFoldersAndLinksAsLinks) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/a.txt", "12345");
  f.tree.text_file("victim/sub/b.txt", "123");
  f.tree.dir("victim/sub/empty");
  f.tree.symlink(f.tree.path("outside"), "victim/dir-link");
  f.tree.symlink(f.tree.path("outside/keep.txt"), "victim/sub/file-link");
  f.tree.symlink("../missing", "victim/dangling");
  f.tree.symlink("../outside", "victim/sub/relative-link");
  auto report = remove_tree(f.start);
  EXPECT_TRUE(report.errors.empty()) << report.errors[0];
  EXPECT_TRUE(report.start_removed);
  EXPECT_EQ(report.removed, 9U);
  EXPECT_FALSE(f.tree.exists("victim"));
  f.expect_outside_intact();
}

TEST(RemoveTree, StartKinds) {
  struct Case {
    const char* name;
    bool remove_start;
    const char* error_suffix; // nullptr: no error
    bool start_removed;
  };
  const Case cases[] = {
      {"file", true, nullptr, true},
      {"file", false, ": Not a directory (os error 20)", false},
      {"link-to-dir", true, nullptr, true},
      {"link-to-dir", false, ": Too many levels of symbolic links (os error 40)", false},
      {"missing", true, ": No such file or directory (os error 2)", false},
      {"dir/", true, nullptr, true},
      {"dir", false, nullptr, false},
  };
  for (const auto& c : cases) {
    RemoveTreeFixture f;
    f.tree.text_file("victim/file", "x");
    f.tree.symlink(f.tree.path("outside"), "victim/link-to-dir");
    f.tree.text_file("victim/dir/inner", "y");
    const std::string path = f.tree.path("victim/") + c.name;
    auto report = remove_tree(path, RemoveOptions{.remove_start = c.remove_start});
    SCOPED_TRACE(std::string(c.name) + (c.remove_start ? " remove" : " empty"));
    if (c.error_suffix == nullptr) {
      EXPECT_TRUE(report.errors.empty());
    } else {
      ASSERT_EQ(report.errors.size(), 1U);
      EXPECT_EQ(report.errors[0], path + c.error_suffix);
    }
    EXPECT_EQ(report.start_removed, c.start_removed);
    f.expect_outside_intact();
  }
}

// The failures as values: each carries its path and errno, and the report tells a failure of
// the start itself (which callers treat as "nothing was done") from one below it.
TEST(RemoveTree, FailuresCarryPathAndNumber) {
  struct Case {
    const char* name;
    bool remove_start;
    int start_error;
  };
  const Case cases[] = {
      {"file", false, ENOTDIR},   {"link-to-dir", false, ELOOP}, {"missing", true, ENOENT},
      {"missing", false, ENOENT}, {"dir/..", true, EINVAL},      {"dir/.", false, EINVAL},
  };
  for (const auto& c : cases) {
    RemoveTreeFixture f;
    f.tree.text_file("victim/file", "x");
    f.tree.symlink(f.tree.path("outside"), "victim/link-to-dir");
    f.tree.text_file("victim/dir/inner", "y");
    const std::string path = f.tree.path("victim/") + c.name;
    auto report = remove_tree(path, RemoveOptions{.remove_start = c.remove_start});
    SCOPED_TRACE(path);
    EXPECT_EQ(report.start_error, c.start_error);
    EXPECT_EQ(report.failures, (std::vector<core::OsError>{{path, c.start_error, {}}}));
    EXPECT_EQ(report.first_error, c.start_error);
    EXPECT_EQ(report.errors, std::vector<std::string>{report.failures[0].message()});
    EXPECT_EQ(f.tree.read("victim/dir/inner"), "y");
    f.expect_outside_intact();
  }
  EXPECT_EQ(remove_tree("/").start_error, EBUSY);
}

TEST(RemoveTree, AFailureBelowTheStartIsNoFailureOfTheStart) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/a/locked", "locked bytes");
  f.tree.text_file("victim/free", "f");
  const std::string locked = f.tree.path("victim/a/locked");
  if (!set_immutable(locked, true)) {
    GTEST_SKIP() << "this file system does not support the immutable flag";
  }
  for (const bool remove_start : {true, false}) {
    f.tree.text_file("victim/free", "f");
    auto report = remove_tree(f.start, RemoveOptions{.remove_start = remove_start});
    EXPECT_EQ(report.start_error, 0);
    EXPECT_EQ(report.failures, (std::vector<core::OsError>{{locked, EPERM, {}}}));
    EXPECT_EQ(report.removed, 1U);
    EXPECT_FALSE(f.tree.exists("victim/free"));
  }
  set_immutable(locked, false);
  EXPECT_EQ(f.tree.read("victim/a/locked"), "locked bytes");
}

TEST(RemoveTree, EmptyingKeepsTheFolder) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/a", "1");
  f.tree.text_file("victim/x/y/z", "22");
  auto report = remove_tree(f.start, RemoveOptions{.remove_start = false});
  EXPECT_TRUE(report.errors.empty());
  EXPECT_FALSE(report.start_removed);
  EXPECT_EQ(report.removed, 4U);
  EXPECT_EQ(report.apparent_bytes, 3U);
  EXPECT_TRUE(fs::is_directory(f.start));
  EXPECT_TRUE(fs::is_empty(f.start));
}

TEST(RemoveTree, RefusesRootAndDotNames) {
  EXPECT_EQ(remove_tree("/").errors,
            std::vector<std::string>{"/: Device or resource busy (os error 16)"});
  RemoveTreeFixture f;
  f.tree.text_file("victim/a", "1");
  for (std::string tail : {"/.", "/.."}) {
    auto report = remove_tree(f.start + tail);
    ASSERT_EQ(report.errors.size(), 1U);
    EXPECT_EQ(report.errors[0], f.start + tail + ": Invalid argument (os error 22)");
  }
  EXPECT_EQ(f.tree.read("victim/a"), "1");
}

// A folder swapped for a link to outside material after it was listed: only the link goes.
TEST(RemoveTree, FolderSwappedForLinkAfterListing) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/sub/inner.txt", "inner");
  f.tree.text_file("victim/other.txt", "other");
  RemoveOptions options;
  options.after_listing = [&](std::string_view folder) {
    if (folder == f.start) {
      fs::rename(f.tree.path("victim/sub"), f.tree.path("parked"));
      fs::create_directory_symlink(f.tree.path("outside"), f.tree.path("victim/sub"));
    }
  };
  auto report = remove_tree(f.start, options);
  EXPECT_TRUE(report.errors.empty());
  EXPECT_TRUE(report.start_removed);
  f.expect_outside_intact();
  EXPECT_EQ(f.tree.read("parked/inner.txt"), "inner");
}

// The same swap between the engine's look at the folder (which the filter sees) and its opening
// of it: the opening refuses the link, and a second look removes it as a link.
TEST(RemoveTree, FolderSwappedForLinkBetweenLookAndOpen) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/sub/inner.txt", "inner");
  RemoveOptions options;
  options.may_remove = [&](const core::RemovalCandidate& entry) {
    if (entry.path == f.tree.path("victim/sub") && entry.is_folder) {
      fs::rename(f.tree.path("victim/sub"), f.tree.path("parked"));
      fs::create_directory_symlink(f.tree.path("outside"), f.tree.path("victim/sub"));
    }
    return true;
  };
  auto report = remove_tree(f.start, options);
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_TRUE(report.start_removed);
  f.expect_outside_intact();
  EXPECT_EQ(f.tree.read("parked/inner.txt"), "inner");
}

TEST(RemoveTree, EntriesVanishingMidwayCountAsGone) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/gone-dir/a", "a");
  f.tree.text_file("victim/gone-file", "b");
  f.tree.text_file("victim/stays/c", "c");
  RemoveOptions options;
  options.after_listing = [&](std::string_view folder) {
    if (folder == f.start) {
      fs::remove_all(f.tree.path("victim/gone-dir"));
      fs::remove(f.tree.path("victim/gone-file"));
    }
    if (folder == f.tree.path("victim/stays")) {
      fs::remove(f.tree.path("victim/stays/c"));
    }
  };
  auto report = remove_tree(f.start, options);
  EXPECT_TRUE(report.errors.empty());
  EXPECT_TRUE(report.start_removed);
  EXPECT_EQ(report.removed, 2U); // stays and victim
}

TEST(RemoveTree, ImmutableEntryIsReportedAndSiblingsStillGo) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/a/locked", "locked bytes");
  f.tree.text_file("victim/a/free", "f");
  f.tree.text_file("victim/b/free", "f");
  if (!set_immutable(f.tree.path("victim/a/locked"), true)) {
    GTEST_SKIP() << "this file system does not support the immutable flag";
  }
  auto report = remove_tree(f.start);
  set_immutable(f.tree.path("victim/a/locked"), false);
  ASSERT_EQ(report.errors.size(), 1U);
  EXPECT_EQ(report.errors[0],
            f.tree.path("victim/a/locked") + ": Operation not permitted (os error 1)");
  EXPECT_FALSE(report.start_removed);
  EXPECT_EQ(f.tree.read("victim/a/locked"), "locked bytes");
  EXPECT_FALSE(f.tree.exists("victim/a/free"));
  EXPECT_FALSE(f.tree.exists("victim/b"));
}

TEST(RemoveTree, PermissionDeniedFolderIsReportedAndSiblingsStillGo) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/closed/secret", "s");
  f.tree.text_file("victim/readonly/r", "r");
  f.tree.text_file("victim/open/o", "o");
  fs::permissions(f.tree.path("victim/closed"), fs::perms::none);
  fs::permissions(f.tree.path("victim/readonly"), fs::perms::owner_read | fs::perms::owner_exec);
  const std::string start = f.start;
  auto report = in_child_without_dac([&] { return remove_tree(start); });
  const std::vector<std::string> expected = {
      f.tree.path("victim/closed") + ": Permission denied (os error 13)",
      f.tree.path("victim/readonly/r") + ": Permission denied (os error 13)"};
  auto errors = report.errors;
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, expected);
  EXPECT_FALSE(f.tree.exists("victim/open"));
  fs::permissions(f.tree.path("victim/closed"), fs::perms::owner_all);
  EXPECT_EQ(f.tree.read("victim/closed/secret"), "s");
  EXPECT_EQ(f.tree.read("victim/readonly/r"), "r");

  // A read-only folder the user owns is opened up when asked to.
  auto writable = in_child_without_dac(
      [&] { return remove_tree(start + "/readonly", RemoveOptions{.make_writable = true}); });
  EXPECT_TRUE(writable.errors.empty());
  EXPECT_TRUE(writable.start_removed);
}

TEST(RemoveTree, NeverEntersAnotherFileSystem) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/a/gone", "g");
  f.tree.dir("victim/a/tmpfs");
  f.tree.dir("victim/bind");
  f.tree.text_file("victim/c", "c");
  MountGuard tmpfs("none", f.tree.path("victim/a/tmpfs"), "tmpfs", 0);
  MountGuard bind(f.tree.path("outside"), f.tree.path("victim/bind"), nullptr, MS_BIND);
  if (!tmpfs.mounted || !bind.mounted) {
    GTEST_SKIP() << "this machine refuses mount: " << std::strerror(errno);
  }
  f.tree.text_file("victim/a/tmpfs/on-tmpfs", "t");
  auto report = remove_tree(f.start);
  auto errors = report.errors;
  std::sort(errors.begin(), errors.end());
  const std::vector<std::string> expected = {
      f.tree.path("victim/a/tmpfs") + ": Device or resource busy (os error 16)",
      f.tree.path("victim/bind") + ": Device or resource busy (os error 16)"};
  EXPECT_EQ(errors, expected);
  EXPECT_EQ(f.tree.read("victim/a/tmpfs/on-tmpfs"), "t");
  EXPECT_FALSE(f.tree.exists("victim/a/gone"));
  EXPECT_FALSE(f.tree.exists("victim/c"));
  f.expect_outside_intact();

  for (const auto& start : {f.tree.path("victim/a/tmpfs"), f.tree.path("victim/bind")}) {
    for (bool remove_start : {true, false}) {
      auto refused = remove_tree(start, RemoveOptions{.remove_start = remove_start});
      EXPECT_EQ(refused.errors,
                std::vector<std::string>{start + ": Device or resource busy (os error 16)"});
    }
  }
  EXPECT_EQ(f.tree.read("victim/a/tmpfs/on-tmpfs"), "t");
  f.expect_outside_intact();
}

// A chain deeper than any path or descriptor limit, under a desktop's descriptor limit.
TEST(RemoveTree, HundredThousandLevelsWithFewDescriptors) {
  RemoveTreeFixture f;
  // On this disk a chain this deep takes minutes to unlink whatever removes it (rm -rf too);
  // a tmpfs keeps the test quick where the machine lets us mount one.
  f.tree.dir("ram");
  MountGuard ram("none", f.tree.path("ram"), "tmpfs", 0);
  const std::string start = ram.mounted ? f.tree.path("ram/victim") : f.start;
  constexpr int kDepth = 100000;
  int fd = open(f.tree.dir(start.substr(f.tree.root().size() + 1)).c_str(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < kDepth && fd >= 0; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0700), 0);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  close(openat(fd, "leaf", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  close(fd);

  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  rlimit desktop = saved;
  desktop.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
  setrlimit(RLIMIT_NOFILE, &desktop);
  const std::size_t before = open_descriptors();
  auto report = remove_tree(start);
  const std::size_t after = open_descriptors();
  setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_TRUE(report.errors.empty()) << report.errors.front().substr(0, 200);
  EXPECT_TRUE(report.start_removed);
  EXPECT_EQ(report.removed, kDepth + 2U);
  EXPECT_EQ(before, after);
  f.expect_outside_intact();
}

TEST(RemoveTree, ErrorTextFormat) {
  EXPECT_EQ(core::os_error_text("/a b", ENOENT), "/a b: No such file or directory (os error 2)");
}

} // namespace
} // namespace cindral::test

namespace cindral::test {
namespace {

// The per-entry filter as temp cleaning uses it: files judged by age, one folder refused by
// name. What the filter refuses stays without an error, and so does everything above it.
TEST(RemoveTreeFilter, KeepsWhatIsRefusedAndWhatHoldsIt) {
  constexpr std::int64_t kOld = 1000;
  constexpr std::int64_t kRefusedFolderTime = 2000;
  constexpr std::int64_t kCutoff = 1'000'000;
  RemoveTreeFixture f;
  f.tree.text_file("victim/old.txt", "123");
  f.tree.text_file("victim/fresh.txt", "fresh");
  f.tree.text_file("victim/refused-dir/old-a", "1234");
  f.tree.text_file("victim/refused-dir/sub/old-b", "12");
  f.tree.text_file("victim/deep/old.txt", "1");
  f.tree.text_file("victim/deep/a/b/fresh.txt", "fresh");
  f.tree.dir("victim/empty-dir");
  for (const char* old : {"victim/old.txt", "victim/refused-dir/old-a",
                          "victim/refused-dir/sub/old-b", "victim/deep/old.txt"}) {
    f.tree.set_times(old, kOld, kOld);
  }
  f.tree.set_times("victim/refused-dir", kRefusedFolderTime, kRefusedFolderTime);

  std::vector<std::string> asked;
  std::int64_t refused_dir_seen_at = 0;
  RemoveOptions options;
  options.may_remove = [&](const core::RemovalCandidate& entry) {
    asked.emplace_back(entry.path);
    EXPECT_EQ(entry.uid, geteuid());
    if (entry.path == f.tree.path("victim/refused-dir")) {
      refused_dir_seen_at = entry.modified.seconds;
      return false;
    }
    EXPECT_GE(entry.changed.seconds, entry.modified.seconds) << entry.path;
    return entry.is_folder || entry.modified.seconds < kCutoff;
  };
  auto report = remove_tree(f.start, options);

  EXPECT_TRUE(report.errors.empty()) << report.errors[0];
  EXPECT_FALSE(report.start_removed);
  EXPECT_EQ(report.first_error, 0);
  // old.txt, old-a, sub/old-b, sub, deep/old.txt, empty-dir
  EXPECT_EQ(report.removed, 6U);
  EXPECT_EQ(report.apparent_bytes, 3U + 4U + 2U + 1U);
  // The folder was asked before its children changed its times.
  EXPECT_EQ(refused_dir_seen_at, kRefusedFolderTime);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), f.tree.path("victim/refused-dir/old-a")), 1);

  const struct {
    const char* path;
    bool stays;
  } expected[] = {
      {"victim", true},
      {"victim/old.txt", false},
      {"victim/fresh.txt", true},
      {"victim/refused-dir", true},
      {"victim/refused-dir/old-a", false},
      {"victim/refused-dir/sub", false},
      {"victim/deep", true},
      {"victim/deep/old.txt", false},
      {"victim/deep/a/b", true},
      {"victim/deep/a/b/fresh.txt", true},
      {"victim/empty-dir", false},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(f.tree.exists(e.path), e.stays) << e.path;
  }
  EXPECT_EQ(f.tree.read("victim/deep/a/b/fresh.txt"), "fresh");
  f.expect_outside_intact();
}

// Without a filter nothing changes; a filter that allows everything removes the start too.
TEST(RemoveTreeFilter, AllowingEverythingRemovesTheStart) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/a/b", "12");
  RemoveOptions options;
  options.may_remove = [](const core::RemovalCandidate&) { return true; };
  auto report = remove_tree(f.start, options);
  EXPECT_TRUE(report.errors.empty());
  EXPECT_TRUE(report.start_removed);
  EXPECT_EQ(report.removed, 3U);
  EXPECT_EQ(report.apparent_bytes, 2U);
}

} // namespace
} // namespace cindral::test

namespace cindral::test {
namespace {

// The folder holding the start is reached through links only when nobody else could have
// planted them: a user's own link (a Downloads folder on another disk) works, another user's
// link in a shared sticky folder fails the start with EACCES and leads nowhere.
TEST(RemoveTreeStart, LinksOnTheWayAreFollowedOnlyWhenTrusted) {
  struct Case {
    const char* name;
    uid_t link_owner;
    bool removed;
  };
  const Case cases[] = {{"our own link", getuid(), true}, {"another user's link", 65534, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveTreeFixture f;
    f.tree.dir("shared");
    chmod(f.tree.path("shared").c_str(), 01777);
    f.tree.symlink(f.tree.path("outside"), "shared/link");
    ASSERT_EQ(lchown(f.tree.path("shared/link").c_str(), c.link_owner, c.link_owner), 0);
    const std::string start = f.tree.path("shared/link/keep.txt");
    auto report = remove_tree(start);
    EXPECT_EQ(report.start_removed, c.removed);
    EXPECT_EQ(f.tree.exists("outside/keep.txt"), !c.removed);
    if (!c.removed) {
      EXPECT_EQ(report.errors,
                std::vector<std::string>{start + ": Permission denied (os error 13)"});
    }
    EXPECT_EQ(f.tree.read("outside/dir/deep.txt"), "deep outside");
  }
}

// A user may pass through folders they can search but not read, as path resolution lets them.
TEST(RemoveTreeStart, FoldersOnTheWayNeedOnlySearchPermission) {
  RemoveTreeFixture f;
  const std::string file = f.tree.text_file("pass/mine/f", "theirs");
  chmod(f.tree.root().c_str(), 0711);
  chmod(f.tree.path("pass").c_str(), 0711);
  ASSERT_EQ(chown(f.tree.path("pass/mine").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const bool dropped = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                         setresuid(65534, 65534, 65534) == 0;
    _exit(!dropped ? 2 : (remove_tree(file).start_removed ? 0 : 1));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) {
    GTEST_SKIP() << "cannot act as uid 65534 here (not root?)";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(f.tree.exists("pass/mine/f"));
}

// Removal relative to a held folder: the folder's path may change meanwhile, the descriptor
// still names the folder that was opened, and a name must be one component.
TEST(RemoveTreeStart, RemovesANamedEntryOfAHeldFolder) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/item/inner", "12");
  const int held = open(f.start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  fs::rename(f.start, f.tree.path("moved"));
  fs::create_directory_symlink(f.tree.path("outside"), f.start);
  for (const char* bad : {"", ".", "..", "item/inner"}) {
    auto refused = core::remove_tree_at(held, bad, "shown");
    EXPECT_EQ(refused.errors, std::vector<std::string>{"shown: Invalid argument (os error 22)"})
        << bad;
  }
  f.tree.text_file("outside/item", "outside item");
  auto report = core::remove_tree_at(held, "item", "shown/item");
  close(held);
  EXPECT_TRUE(report.errors.empty());
  EXPECT_TRUE(report.start_removed);
  EXPECT_EQ(report.removed, 2U);
  EXPECT_FALSE(f.tree.exists("moved/item"));
  EXPECT_EQ(f.tree.read("outside/item"), "outside item");
  f.expect_outside_intact();
}

// The bytes a removal frees are what left the file system: du's figure for a tree whose files
// have no names elsewhere; a file that keeps a name outside frees nothing; two names removed
// free it once. Apparent bytes are the files' lengths.
TEST(RemoveTreeBytes, FreedIsWhatDuCountedAndHardLinksFreeAtTheirLastName) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/a", std::string(30000, 'a'));
  f.tree.text_file("victim/sub/b", std::string(5000, 'b'));
  f.tree.text_file("victim/sub/pair-1", std::string(20000, 'p'));
  ASSERT_EQ(link(f.tree.path("victim/sub/pair-1").c_str(), f.tree.path("victim/pair-2").c_str()),
            0);
  f.tree.symlink(f.tree.path("outside"), "victim/link");
  const std::uint64_t du_before = du_bytes(f.start);
  f.tree.text_file("victim/kept-elsewhere", std::string(40000, 'k'));
  ASSERT_EQ(link(f.tree.path("victim/kept-elsewhere").c_str(), f.tree.path("other-name").c_str()),
            0);
  auto report = remove_tree(f.start);
  EXPECT_TRUE(report.start_removed);
  EXPECT_EQ(report.freed_bytes, du_before);
  EXPECT_EQ(report.apparent_bytes,
            30000U + 5000U + 20000U + 20000U + 40000U + f.tree.path("outside").size());
  EXPECT_EQ(link_count(f.tree.path("other-name")), 1U);
  f.expect_outside_intact();
}

// A dry run takes the same walk and the same decisions and removes nothing: what it says would
// go, entry by entry and byte by byte, is what the removal then takes.
TEST(RemoveTreeDryRun, ForetellsTheRemovalExactly) {
  RemoveTreeFixture f;
  constexpr std::int64_t kOld = 1000000000;
  for (const char* old :
       {"victim/old", "victim/whole/a", "victim/whole/sub/b", "victim/mixed/old"}) {
    f.tree.text_file(old, "old bytes");
    f.tree.set_times(old, kOld, kOld);
  }
  f.tree.text_file("victim/mixed/fresh", "fresh");
  f.tree.text_file("victim/mixed/pair-1", std::string(9000, 'p'));
  f.tree.set_times("victim/mixed/pair-1", kOld, kOld);
  ASSERT_EQ(
      link(f.tree.path("victim/mixed/pair-1").c_str(), f.tree.path("victim/whole/pair-2").c_str()),
      0);
  f.tree.symlink(f.tree.path("outside"), "victim/whole/link");
  RemoveOptions options;
  options.record = true;
  options.may_remove = [](const core::RemovalCandidate& entry) {
    return entry.is_folder || entry.modified.seconds == kOld ||
           entry.path.find("link") != std::string_view::npos;
  };
  options.dry_run = true;
  const auto foretold = remove_tree(f.start, options);
  EXPECT_TRUE(foretold.errors.empty());
  EXPECT_FALSE(foretold.start_removed);
  for (const char* kept : {"victim/old", "victim/whole/sub/b", "victim/whole/link"}) {
    EXPECT_TRUE(f.tree.exists(kept)) << kept;
  }
  options.dry_run = false;
  const auto done = remove_tree(f.start, options);
  EXPECT_TRUE(done.errors.empty());

  const auto paths = [](const RemovalReport& report) {
    std::vector<std::string> out;
    for (const auto& entry : report.entries) {
      out.push_back(entry.path + (entry.topmost ? " (top)" : ""));
    }
    return out;
  };
  EXPECT_EQ(paths(foretold), paths(done));
  EXPECT_EQ(foretold.removed, done.removed);
  EXPECT_EQ(foretold.freed_bytes, done.freed_bytes);
  EXPECT_EQ(foretold.apparent_bytes, done.apparent_bytes);
  std::set<std::string> top;
  for (const auto& entry : done.entries) {
    if (entry.topmost) {
      top.insert(entry.path);
    }
  }
  EXPECT_EQ(top, (std::set<std::string>{f.tree.path("victim/old"), f.tree.path("victim/whole"),
                                        f.tree.path("victim/mixed/old"),
                                        f.tree.path("victim/mixed/pair-1")}));
  EXPECT_TRUE(f.tree.exists("victim/mixed/fresh"));
  EXPECT_FALSE(f.tree.exists("victim/whole"));
  f.expect_outside_intact();
}

// Asked about the start too, the filter keeps a refused file whole and a refused folder in
// place, whose allowed children still go.
TEST(RemoveTreeFilter, TheStartIsAskedOnlyWhenAskedFor) {
  RemoveTreeFixture f;
  f.tree.text_file("victim/a", "a");
  f.tree.text_file("file", "file");
  std::vector<std::string> starts;
  RemoveOptions options;
  options.ask_about_start = true;
  options.may_remove = [&](const core::RemovalCandidate& entry) {
    if (entry.start) {
      starts.emplace_back(entry.path);
      return false;
    }
    return true;
  };
  auto file = remove_tree(f.tree.path("file"), options);
  EXPECT_TRUE(file.errors.empty());
  EXPECT_FALSE(file.start_removed);
  EXPECT_EQ(f.tree.read("file"), "file");
  auto folder = remove_tree(f.start, options);
  EXPECT_TRUE(folder.errors.empty());
  EXPECT_FALSE(folder.start_removed);
  EXPECT_TRUE(fs::is_directory(f.start));
  EXPECT_FALSE(f.tree.exists("victim/a"));
  EXPECT_EQ(starts, (std::vector<std::string>{f.tree.path("file"), f.start}));
}

} // namespace
} // namespace cindral::test

namespace cindral::test {
namespace {

std::pair<std::uint64_t, std::uint64_t> dev_inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

// The item listed earlier goes whole; whatever took its name since (a file, a folder with things
// in it, a link to outside material) stays whole, without an error.
TEST(RemoveTreeFilter, OnlyTheListedItemGoes) {
  enum class Now { Listed, OtherFile, OtherFolder, LinkOutside };
  struct Case {
    const char* name;
    bool listed_folder;
    Now now;
  };
  const Case cases[] = {
      {"the listed file", false, Now::Listed},
      {"the listed folder", true, Now::Listed},
      {"a file in the listed file's place", false, Now::OtherFile},
      {"a folder in the listed folder's place", true, Now::OtherFolder},
      {"a folder in the listed file's place", false, Now::OtherFolder},
      {"a link to outside in the listed folder's place", true, Now::LinkOutside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveTreeFixture f;
    const std::string item = f.tree.path("victim/item");
    if (c.listed_folder) {
      f.tree.text_file("victim/item/inner/listed", "listed");
    } else {
      f.tree.text_file("victim/item", "listed");
    }
    const auto [device, inode] = dev_inode_of(item);
    if (c.now != Now::Listed) {
      // The listed item keeps its inode elsewhere, so the newcomer cannot take it over.
      fs::rename(item, f.tree.path("listed-elsewhere"));
    }
    if (c.now == Now::OtherFile) {
      f.tree.text_file("victim/item", "newcomer");
    } else if (c.now == Now::OtherFolder) {
      f.tree.text_file("victim/item/inner/newcomer", "newcomer");
    } else if (c.now == Now::LinkOutside) {
      f.tree.symlink(f.tree.path("outside"), "victim/item");
    }
    const auto report = remove_tree(item, core::only_the_listed_item(device, inode));
    EXPECT_TRUE(report.errors.empty());
    EXPECT_EQ(report.start_removed, c.now == Now::Listed);
    EXPECT_EQ(f.tree.exists("victim/item"), c.now != Now::Listed);
    EXPECT_EQ(report.removed, c.now != Now::Listed ? 0U : (c.listed_folder ? 3U : 1U));
    if (c.now == Now::OtherFile) {
      EXPECT_EQ(f.tree.read("victim/item"), "newcomer");
    } else if (c.now == Now::OtherFolder) {
      EXPECT_EQ(f.tree.read("victim/item/inner/newcomer"), "newcomer");
    }
    f.expect_outside_intact();
  }
}

// Stops and reaps a child process when the test leaves, whatever it asserted.
struct ChildGuard {
  pid_t pid = -1;
  ChildGuard() = default;
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  ~ChildGuard() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Another process swaps a folder of the tree with a link to outside material, over and over,
// while the tree is removed, round after round: whichever the engine meets under either name, and
// whenever the swap falls between its look and its act, it never goes through the link.
TEST(RemoveTreeRace, AFolderSwappedWithALinkInALoopNeverLeadsOutside) {
  RemoveTreeFixture f;
  const auto lay_out = [&] {
    f.tree.text_file("stage/sub/inner", "in the tree");
    f.tree.symlink(f.tree.path("outside"), "stage/link");
    fs::rename(f.tree.path("stage"), f.start);
  };
  const std::string sub = f.tree.path("victim/sub");
  const std::string link = f.tree.path("victim/link");
  lay_out();
  if (renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) != 0) {
    GTEST_SKIP() << "this file system cannot exchange names: " << std::strerror(errno);
  }
  ChildGuard swapper;
  swapper.pid = fork();
  if (swapper.pid == 0) {
    for (;;) {
      renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
  }
  ASSERT_GT(swapper.pid, 0);
  RemoveOptions options;
  // Asked between the engine's look at an entry and its act on it: the swapper gets the processor.
  options.may_remove = [](const core::RemovalCandidate&) {
    sched_yield();
    return true;
  };
  constexpr int kRounds = 500;
  int kept = 0;
  for (int round = 0; round < kRounds && f.tree.exists("outside/keep.txt"); ++round) {
    const auto report = remove_tree(f.start, options);
    if (f.tree.exists("victim")) {
      // What stays is reported, never silently kept; it is put aside for the next round.
      EXPECT_FALSE(report.errors.empty()) << round;
      fs::rename(f.start, f.tree.path("kept-" + std::to_string(kept++)));
    }
    lay_out();
  }
  kill(swapper.pid, SIGKILL);
  waitpid(std::exchange(swapper.pid, -1), nullptr, 0);
  f.expect_outside_intact();
}

// Deeper than the folders the engine holds open, a parked folder is moved away and another put
// in its place, with the same names down to the same depth, while the deepest folder is emptied:
// coming back up, the engine never takes the newcomer for the folder it parked, removes nothing of
// it, and says what it could not remove.
TEST(RemoveTreeRace, AParkedFolderReplacedMeanwhileIsNeverEmptied) {
  RemoveTreeFixture f;
  constexpr int kDepth = 100;
  constexpr int kNames = 20;
  const auto chain = [](std::string top, int depth) {
    for (int i = 0; i < depth; ++i) {
      top += "/d";
    }
    return top;
  };
  f.tree.text_file(chain("victim", kDepth) + "/leaf", "leaf");
  const auto lay_out = [&](const char* content) {
    for (int i = 0; i < kNames; ++i) {
      f.tree.text_file("victim/d/d/f" + std::to_string(i), content);
    }
  };
  lay_out("listed");
  const std::string deepest = f.tree.path(chain("victim", kDepth));
  const std::string newcomer_leaf = chain("victim", kDepth) + "/newcomer";
  RemoveOptions options;
  options.after_listing = [&](std::string_view folder) {
    if (folder == deepest) {
      fs::rename(f.tree.path("victim/d/d"), f.tree.path("moved"));
      lay_out("newcomer");
      f.tree.text_file(newcomer_leaf, "newcomer");
    }
  };
  const auto report = remove_tree(f.start, options);
  EXPECT_FALSE(report.start_removed);
  EXPECT_FALSE(report.errors.empty());
  for (int i = 0; i < kNames; ++i) {
    EXPECT_EQ(f.tree.read("victim/d/d/f" + std::to_string(i)), "newcomer") << i;
  }
  EXPECT_EQ(f.tree.read(newcomer_leaf), "newcomer");
  f.expect_outside_intact();
}

} // namespace
} // namespace cindral::test
