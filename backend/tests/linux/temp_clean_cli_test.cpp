// cindral-cli clean_temp_files as a user runs it, two days later: the command runs under
// libfaketime with its clock two days ahead, so entries made now are two days old unless given a
// later write time (status-change times cannot be set back). It runs in a private mount
// namespace where a fixture stands in for /var/tmp and for /etc/tmpfiles.d, so the machine's
// own folders are never touched.
#include "support/disk_usage.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"
#include "support/units.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::test {
namespace {

constexpr const char* kUnshare = "/usr/bin/unshare";

// Binds the stand-ins, mounts a file system inside the user cache, then runs the command with
// libfaketime preloaded (not through the faketime wrapper, whose semaphore is named after its
// process id); NO_FAKE_STAT keeps file times as the file system has them.
constexpr const char* kScript = R"(set -e
mount --bind "$1" /var/tmp
mount --bind "$2" /etc/tmpfiles.d
mount -t tmpfs none "$3"
echo "mounted document" > "$3/document"
LD_PRELOAD="$4" FAKETIME=+2d NO_FAKE_STAT=1 exec "$5" clean_temp_files)";

// libfaketime from the Debian package faketime, wherever the architecture puts it.
std::string faketime_library() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error)) {
    const auto library = entry.path() / "faketime" / "libfaketime.so.1";
    if (std::filesystem::exists(library, error)) {
      return library.string();
    }
  }
  return "";
}

std::string boot_id() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string raw;
  std::getline(in, raw);
  std::string id;
  for (const char c : raw) {
    if (c != '-') {
      id.push_back(c);
    }
  }
  return id;
}

struct Machine {
  TempTree tree;
  std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // Written an hour before the command's clock: in the future for the file system.
  void fresh(const std::string& relative, std::uint64_t size) {
    tree.text_file(relative, std::string(size, 'f'));
    tree.set_times(relative, now + 2 * kDay - 3600, now + 2 * kDay - 3600);
  }
  void old(const std::string& relative, std::uint64_t size) {
    tree.text_file(relative, std::string(size, 'o'));
    tree.set_times(relative, now - 3 * kDay, now - 3 * kDay);
  }
};

bool isolation_possible(std::string& why) {
  if (geteuid() != 0) {
    why = "a private mount namespace needs root";
  } else if (faketime_library().empty()) {
    why = "libfaketime is not installed (Debian package faketime)";
  } else if (access(kUnshare, X_OK) != 0 || access("/etc/tmpfiles.d", F_OK) != 0) {
    why = "unshare or /etc/tmpfiles.d is missing";
  } else if (run_process({kUnshare, "--mount", "--", "/bin/true"}).exit_code != 0) {
    why = "this machine refuses a private mount namespace";
  }
  return why.empty();
}

TEST(CliCleanTemp, TwoDaysLaterOnlyWhatIsOldAndOwnGoes) {
  std::string why;
  if (!isolation_possible(why)) {
    GTEST_SKIP() << why;
  }
  Machine m;
  m.tree.text_file("outside/target", "outside bytes");
  m.fresh("cache/fresh.bin", 100);
  m.old("cache/old.bin", 1);
  m.fresh("cache/browser/db-wal", 200);
  m.old("cache/browser/old-entry", 2);
  m.old("cache/thumbs/a", 4);
  m.old("cache/thumbs/sub/b", 8);
  m.old("cache/mixed/theirs", 16);
  ASSERT_EQ(lchown(m.tree.path("cache/mixed/theirs").c_str(), 65534, 65534), 0);
  m.old("cache/mixed/mine", 32);
  const std::string target = m.tree.path("outside/target");
  m.tree.symlink(target, "cache/link");
  m.old("cache/JetBrains/history", 1);
  const std::string portal = m.tree.dir("cache/portal");
  const std::string service = "var-tmp/systemd-private-" + boot_id() + "-a.service-Xy";
  m.old(service + "/tmp/state", 1);
  m.tree.text_file("tmpfiles/cindral-test.conf", "x /var/tmp/keep-x\nX /var/tmp/keep-X\n");
  m.old("var-tmp/keep-x/old", 1);
  m.old("var-tmp/keep-X/old", 64);
  m.old("var-tmp/old-sys", 128);
  m.old("tmp/old-proc", 256);
  m.fresh("tmp/fresh-proc", 512);

  std::uint64_t going = 0; // as du has it, before anything goes
  for (const char* entry :
       {"cache/old.bin", "cache/browser/old-entry", "cache/thumbs", "cache/mixed/mine",
        "cache/link", "var-tmp/keep-X/old", "var-tmp/old-sys", "tmp/old-proc"}) {
    going += du_bytes(m.tree.path(entry));
  }
  auto r = run_process({kUnshare, "--mount", "--", "/bin/sh", "-c", kScript, "sh",
                        m.tree.path("var-tmp"), m.tree.path("tmpfiles"), portal, faketime_library(),
                        cli_path()},
                       {{"HOME", m.tree.path("home")},
                        {"XDG_CACHE_HOME", m.tree.path("cache")},
                        {"TMPDIR", m.tree.path("tmp")}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto result = nlohmann::json::parse(r.out);
  EXPECT_EQ(result["errors"], nlohmann::json::array());
  EXPECT_EQ(result["freed_space"], going);
  // old.bin, old-entry, thumbs (with a, sub and sub/b), mine, link, keep-X/old, old-sys, old-proc
  EXPECT_EQ(result["deleted_count"], 8);
  EXPECT_EQ(result["moved_to_trash"], 0);
  for (const char* kept :
       {"cache/fresh.bin", "cache/browser/db-wal", "cache/mixed/theirs", "cache/JetBrains/history",
        "cache/portal", "var-tmp/keep-x/old", "var-tmp/keep-X", "tmp/fresh-proc"}) {
    EXPECT_TRUE(m.tree.exists(kept)) << kept;
  }
  EXPECT_TRUE(m.tree.exists(service + "/tmp/state"));
  for (const char* gone :
       {"cache/old.bin", "cache/browser/old-entry", "cache/thumbs", "cache/mixed/mine",
        "cache/link", "var-tmp/keep-X/old", "var-tmp/old-sys", "tmp/old-proc"}) {
    EXPECT_FALSE(m.tree.exists(gone)) << gone;
  }
  EXPECT_EQ(m.tree.read("outside/target"), "outside bytes");
}

TEST(CliCleanTemp, MeasuresTheXdgCacheAndEachFolderOnce) {
  TempTree tree;
  tree.file("cache/a", 10);
  tree.file("home/.cache/b", 1000);
  tree.symlink(tree.path("cache"), "tmp");
  auto r = run_process({cli_path(), "get_temp_info"}, {{"HOME", tree.path("home")},
                                                       {"XDG_CACHE_HOME", tree.path("cache")},
                                                       {"TMPDIR", tree.path("tmp")}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto info = nlohmann::json::parse(r.out);
  ASSERT_EQ(info["details"].size(), 2U) << r.out;
  EXPECT_EQ(info["details"][0]["path"], tree.path("cache"));
  EXPECT_EQ(info["details"][0]["size"], 10);
  EXPECT_EQ(info["details"][1]["path"], "/var/tmp");
}

} // namespace
} // namespace cindral::test
