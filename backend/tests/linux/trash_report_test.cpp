// The Linux trash on hand-made trash folders: what counts, what is measured (against du and
// statvfs), what a listing holds, and what emptying a listing removes and keeps.
#include "platform/linux/drive_table.hpp"
#include "platform/linux/trash_report.hpp"
#include "platform/system_access.hpp"
#include "platform/trash.hpp"
#include "support/disk_usage.hpp"
#include "support/file_flags.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <nlohmann/json.hpp>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

using test::set_immutable;

const std::string kReportInfo = "[Trash Info]\nPath=/home/u/x\nDeletionDate=2024-01-15T12:00:00\n";

TEST(TrashInfo, WhatParses) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {kReportInfo, true},
      {"[Trash Info]\r\nDeletionDate=2024-01-15T12:00:00\r\nPath=rel/x\r\n", true},
      {"", false},
      {"[Trash Info]\n", false},
      {"[Trash Info]\nPath=\n", false},
      {"[Other]\nPath=/x\n", false},
      {"[Trash Info]\n[Other]\nPath=/x\n", false},
      {"Path=/x\n[Trash Info]\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_trash_info(c.text), c.valid) << c.text;
  }
}

// Path= holds the original path's bytes percent-encoded; in a volume's trash it is relative to
// the volume's mount point.
TEST(TrashInfo, TheOriginalPathIsDecodedToItsBytes) {
  TrashDir home;
  home.home = true;
  TrashDir volume;
  volume.top_dir = "/media/disk";
  struct Case {
    std::string path_value;
    const TrashDir* dir;
    std::string original;
  };
  const Case cases[] = {
      {"/home/u/a%20b%0Ac", &home, "/home/u/a b\nc"},
      {"/home/u/bad%FF%fe", &home, "/home/u/bad\xFF\xFE"},
      {"/home/u/50%25%", &home, "/home/u/50%%"},
      {"/home/u/%zz", &home, "/home/u/%zz"},
      {"sub/deep/b.txt", &volume, "/media/disk/sub/deep/b.txt"},
  };
  for (const auto& c : cases) {
    const std::string text = "[Trash Info]\r\nPath=" + c.path_value + "\r\nDeletionDate=x\r\n";
    EXPECT_EQ(trash_info_original(text, *c.dir), c.original) << c.path_value;
  }
  EXPECT_EQ(trash_info_original("[Trash Info]\n", home), "");
}

// A trash folder of a real drive, which a test must never empty.
bool some_volume_has_a_trash() {
  const auto drives = local_drives();
  for (const auto& drive : drives.ok() ? drives.value() : std::vector<core::LocalDrive>{}) {
    for (const std::string& name :
         {std::string("/.Trash"), "/.Trash-" + std::to_string(::getuid())}) {
      struct stat st {};
      if (::lstat(((drive.id == "/" ? "" : drive.id) + name).c_str(), &st) == 0) {
        return true;
      }
    }
  }
  return false;
}

class Trash : public ::testing::Test {
protected:
  test::TempTree t;
  std::string outside_target;

  // The fixture's trash folder, opened as the commands open it, once it has been laid out.
  std::vector<TrashDir> dirs() const {
    std::vector<TrashDir> opened;
    if (auto dir = open_trash_dir("", t.path("Trash"), true)) {
      opened.push_back(std::move(*dir));
    }
    return opened;
  }

  // Written, not sparse, so that it takes blocks on disk.
  void item(const std::string& name, std::uint64_t size, bool with_info = true) {
    t.text_file("Trash/files/" + name, std::string(size, 'i'));
    if (with_info) {
      t.text_file("Trash/info/" + name + ".trashinfo", kReportInfo);
    }
  }

  // The anomalies and kinds of entries a real trash holds.
  void fill() {
    outside_target = t.file("outside/big", 5000);
    item("a.txt", 100);
    t.text_file("Trash/files/folder/one", std::string(10, '1'));
    t.text_file("Trash/files/folder/sub/two", std::string(20, '2'));
    t.symlink(outside_target, "Trash/files/folder/sub/out-link");
    t.text_file("Trash/info/folder.trashinfo", kReportInfo);
    t.symlink(outside_target, "Trash/files/link");
    t.text_file("Trash/info/link.trashinfo", kReportInfo);
    item("h1", 50);
    ASSERT_EQ(::link(t.path("Trash/files/h1").c_str(), t.path("Trash/files/h2").c_str()), 0);
    t.text_file("Trash/info/h2.trashinfo", kReportInfo);
    item("orphan", 7, false);
    t.text_file("Trash/info/stale.trashinfo", kReportInfo);
    item("zero", 9, false);
    t.text_file("Trash/info/zero.trashinfo", "");
    item("badheader", 11, false);
    t.text_file("Trash/info/badheader.trashinfo", "Path=/x\n");
  }
};

TEST_F(Trash, CountsValidPairsAndMeasuresByLstat) {
  fill();
  const auto summary = measure_trash(dirs());
  EXPECT_EQ(summary.count, 5U); // a.txt, folder, link, h1, h2
  const std::uint64_t link_size = outside_target.size();
  EXPECT_EQ(summary.size, 100 + 10 + 20 + link_size + link_size + 50);
  // du counts h1 and h2 once when given together, as the listing does.
  std::vector<std::string> du = {"/usr/bin/du", "-csB1"};
  for (const char* item : {"a.txt", "folder", "link", "h1", "h2"}) {
    du.push_back(t.path("Trash/files/") + item);
  }
  const auto both = test::run_process(du);
  ASSERT_EQ(both.exit_code, 0);
  EXPECT_EQ(summary.disk_size,
            std::stoull(both.out.substr(both.out.rfind('\n', both.out.size() - 2) + 1)));
  EXPECT_EQ(measure_trash({}).count, 0U);
  EXPECT_FALSE(open_trash_dir("", t.path("none"), true).has_value());
}

// What the listing held goes, item and info together, and the stale info with them; what it
// did not hold (an item without a valid info) stays with its info, and no link is followed.
TEST_F(Trash, EmptyingRemovesTheListedPairsAndNoLinkTarget) {
  fill();
  const auto listing = list_trash(dirs());
  ASSERT_EQ(listing.items.size(), 5U);
  ASSERT_EQ(listing.stale_infos.size(), 1U);
  EXPECT_EQ(listing.stale_infos[0].info, "stale.trashinfo");
  const auto result = remove_listed_trash(dirs(), listing);
  EXPECT_TRUE(result.errors.empty()) << result.errors.front();
  EXPECT_EQ(result.deleted_count, 5U);
  EXPECT_EQ(result.moved_to_trash, 0U);
  for (const char* gone :
       {"files/a.txt", "info/a.txt.trashinfo", "files/folder", "info/folder.trashinfo",
        "files/link", "info/link.trashinfo", "files/h1", "files/h2", "info/h1.trashinfo",
        "info/h2.trashinfo", "info/stale.trashinfo"}) {
    EXPECT_FALSE(t.exists(std::string("Trash/") + gone)) << gone;
  }
  for (const char* kept : {"files/orphan", "files/zero", "info/zero.trashinfo", "files/badheader",
                           "info/badheader.trashinfo"}) {
    EXPECT_TRUE(t.exists(std::string("Trash/") + kept)) << kept;
  }
  EXPECT_EQ(t.read("outside/big").size(), 5000U);
}

TEST_F(Trash, ADeepTreeGoes) {
  t.dir("Trash/files/deep");
  t.text_file("Trash/info/deep.trashinfo", kReportInfo);
  int fd = ::open(t.path("Trash/files/deep").c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < 1500 && fd >= 0; ++level) { // beyond PATH_MAX as a path
    ASSERT_EQ(::mkdirat(fd, "dd", 0700), 0);
    const int next = ::openat(fd, "dd", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ::close(::openat(fd, "leaf", O_CREAT | O_WRONLY, 0600));
  ::close(fd);
  EXPECT_EQ(measure_trash(dirs()).count, 1U);
  EXPECT_TRUE(remove_listed_trash(dirs(), list_trash(dirs())).errors.empty());
  EXPECT_FALSE(t.exists("Trash/files/deep"));
  EXPECT_FALSE(t.exists("Trash/info/deep.trashinfo"));
}

TEST_F(Trash, AnUndeletableItemKeepsItsInfoAndTheRestGoes) {
  fill();
  item("stuck", 3);
  if (!set_immutable(t.path("Trash/files/stuck"), true)) {
    GTEST_SKIP() << "no immutable flag on this file system";
  }
  const auto result = remove_listed_trash(dirs(), list_trash(dirs()));
  set_immutable(t.path("Trash/files/stuck"), false);
  ASSERT_EQ(result.errors.size(), 1U);
  EXPECT_EQ(result.errors[0].rfind(t.path("Trash/files/stuck") + ": ", 0), 0U) << result.errors[0];
  EXPECT_EQ(result.deleted_count, 5U);
  EXPECT_TRUE(t.exists("Trash/files/stuck"));
  EXPECT_TRUE(t.exists("Trash/info/stuck.trashinfo"));
  EXPECT_FALSE(t.exists("Trash/files/a.txt"));
  EXPECT_FALSE(t.exists("Trash/info/a.txt.trashinfo"));
  EXPECT_FALSE(t.exists("Trash/info/stale.trashinfo"));
}

// The system's trash functions over the home trash: the summary, the listing, and emptying that
// names the item that stayed.
TEST_F(Trash, TheSystemsTrashEmptiesWhatItListed) {
  if (some_volume_has_a_trash()) {
    GTEST_SKIP() << "a drive of this machine has a trash folder of its own; not emptying it";
  }
  fill();
  item("stuck", 3);
  core::Places places;
  places.trash_home = t.path("Trash");
  const core::SystemAccess system = system_access(places);
  auto summary = system.trash_summary();
  ASSERT_TRUE(summary.ok());
  EXPECT_EQ(summary.value().count, 6U);
  EXPECT_EQ(summary.value().size, measure_trash(dirs()).size);
  if (!set_immutable(t.path("Trash/files/stuck"), true)) {
    GTEST_SKIP() << "no immutable flag on this file system";
  }
  auto listing = system.list_trash();
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing.value().items.size(), 6U);
  auto failed = system.remove_trash(listing.value());
  set_immutable(t.path("Trash/files/stuck"), false);
  ASSERT_TRUE(failed.ok());
  ASSERT_EQ(failed.value().errors.size(), 1U);
  EXPECT_EQ(failed.value().errors[0].rfind(t.path("Trash/files/stuck") + ": ", 0), 0U)
      << failed.value().errors[0];
  EXPECT_EQ(failed.value().deleted_count, 5U);
  EXPECT_TRUE(t.exists("Trash/info/stuck.trashinfo"));
  EXPECT_FALSE(t.exists("Trash/files/a.txt"));
  EXPECT_EQ(system.trash_summary().value().count, 1U);
  auto emptied = system.remove_trash(system.list_trash().value());
  ASSERT_TRUE(emptied.ok());
  EXPECT_TRUE(emptied.value().errors.empty());
  EXPECT_EQ(system.trash_summary().value().count, 0U);
  EXPECT_FALSE(t.exists("Trash/files/stuck"));
}

// A files/ folder that is a link lists nothing; one that became a link after the listing is left
// untouched and named.
TEST_F(Trash, LinkedFoldersAreLeftAlone) {
  item("keep", 4);
  t.file("elsewhere/keep", 8);
  t.text_file("Trash/info/precious.trashinfo", kReportInfo);
  t.file("elsewhere/precious", 8);
  const auto listing = list_trash(dirs());
  ASSERT_EQ(listing.items.size(), 1U);
  ::rename(t.path("Trash/files").c_str(), t.path("Trash/real-files").c_str());
  t.symlink(t.path("elsewhere"), "Trash/files");
  EXPECT_TRUE(list_trash(dirs()).items.empty());
  const auto result = remove_listed_trash(dirs(), listing);
  ASSERT_EQ(result.errors.size(), 1U);
  EXPECT_EQ(result.errors[0], t.path("Trash") + ": files/ is a link; left untouched");
  EXPECT_EQ(result.deleted_count, 0U);
  EXPECT_TRUE(t.exists("elsewhere/precious"));
  EXPECT_TRUE(t.exists("elsewhere/keep"));
  EXPECT_TRUE(t.exists("Trash/info/keep.trashinfo"));
}

// Emptying removes only what the listing held: an item trashed since stays with its info, and so
// does an item that took a listed item's name (another file now), while the rest goes.
TEST_F(Trash, WhatWasTrashedAfterTheListingStays) {
  item("old-a", 10);
  item("old-b", 20);
  item("renamed-over", 30);
  core::Places places;
  places.trash_home = t.path("Trash");
  const auto listing = list_trash(dirs());
  ASSERT_EQ(listing.items.size(), 3U);
  t.text_file("home/new.iso", "just moved to the trash");
  ASSERT_TRUE(move_to_trash(t.path("home/new.iso"), places).ok());
  t.text_file("Trash/files/renamed-over.new", "another file");
  ASSERT_EQ(std::rename(t.path("Trash/files/renamed-over.new").c_str(),
                        t.path("Trash/files/renamed-over").c_str()),
            0);
  const auto result = remove_listed_trash(dirs(), listing);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(result.deleted_count, 2U);
  EXPECT_EQ(t.read("Trash/files/new.iso"), "just moved to the trash");
  EXPECT_TRUE(t.exists("Trash/info/new.iso.trashinfo"));
  EXPECT_EQ(t.read("Trash/files/renamed-over"), "another file");
  EXPECT_TRUE(t.exists("Trash/info/renamed-over.trashinfo"));
  for (const char* gone :
       {"files/old-a", "info/old-a.trashinfo", "files/old-b", "info/old-b.trashinfo"}) {
    EXPECT_FALSE(t.exists(std::string("Trash/") + gone)) << gone;
  }
  EXPECT_EQ(measure_trash(dirs()).count, 2U);
}

// Unmounts on scope exit, before the fixture's tree is removed.
struct TrashVolume {
  std::string target;
  bool mounted = false;
  explicit TrashVolume(const std::string& where) : target(where) {
    mounted = ::mount("none", where.c_str(), "tmpfs", 0, "size=16m,mode=0700") == 0;
  }
  ~TrashVolume() {
    if (mounted) {
      ::umount2(target.c_str(), MNT_DETACH);
    }
  }
  TrashVolume(const TrashVolume&) = delete;
  TrashVolume& operator=(const TrashVolume&) = delete;
};

// On a file system nothing else writes to, the bytes emptying says it freed are what the free
// count gained: items, folders' and info files' blocks, a hard link counted at its last name, a
// name whose file keeps another name outside the trash counted nothing.
TEST_F(Trash, FreedIsWhatTheFileSystemGained) {
  t.dir("Trash");
  TrashVolume volume(t.path("Trash"));
  if (!volume.mounted) {
    GTEST_SKIP() << "this machine refuses mount: " << std::strerror(errno);
  }
  t.text_file("Trash/files/written", std::string(std::size_t{2} << 20, 'w'));
  t.text_file("Trash/info/written.trashinfo", kReportInfo);
  t.text_file("Trash/files/folder/a", std::string(70000, 'a'));
  t.text_file("Trash/files/folder/sub/b", std::string(9000, 'b'));
  t.text_file("Trash/info/folder.trashinfo", kReportInfo);
  item("pair-1", 30000);
  ASSERT_EQ(::link(t.path("Trash/files/pair-1").c_str(), t.path("Trash/files/pair-2").c_str()), 0);
  t.text_file("Trash/info/pair-2.trashinfo", kReportInfo);
  item("kept-elsewhere", 40000);
  ASSERT_EQ(
      ::link(t.path("Trash/files/kept-elsewhere").c_str(), t.path("Trash/other-name").c_str()), 0);
  const auto listing = list_trash(dirs());
  std::uint64_t listed_disk = 0;
  std::uint64_t info_disk = 0;
  for (const auto& entry : listing.items) {
    listed_disk += entry.disk_size;
    info_disk += test::allocated_bytes(t.path("Trash/info/" + entry.info));
  }
  const std::uint64_t kept = test::allocated_bytes(t.path("Trash/other-name"));
  const std::uint64_t before = test::free_bytes(t.path("Trash"));
  const auto result = remove_listed_trash(dirs(), listing);
  const std::uint64_t after = test::free_bytes(t.path("Trash"));
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(result.deleted_count, 5U);
  EXPECT_EQ(result.freed_space, after - before);
  EXPECT_GT(result.freed_space, std::uint64_t{2} << 20);
  EXPECT_EQ(test::link_count(t.path("Trash/other-name")), 1U);
  // The listing counts the kept file's bytes, which are in the trash; they are freed only when
  // its other name goes too. Info files are not items, but their blocks leave as well.
  EXPECT_EQ(listed_disk + info_disk, result.freed_space + kept);
}

TEST(TrashCli, CountsWhatTrashPutTrashedAndEmptiesIt) {
  if (::access("/usr/bin/trash-put", X_OK) != 0) {
    GTEST_SKIP() << "trash-put (trash-cli) is not installed";
  }
  test::TempTree t;
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", t.path("home")}, {"XDG_DATA_HOME", t.path("home/.local/share")}};
  const auto count = [&] {
    auto r = test::run_process({test::cli_path(), "get_recycle_bin_size"}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out);
  };
  const auto before = count();
  t.text_file("a.txt", "hello\n");
  t.text_file("d/y", "xy");
  t.symlink(t.path("a.txt"), "link");
  auto put =
      test::run_process({"/usr/bin/trash-put", t.path("a.txt"), t.path("d"), t.path("link")}, env);
  ASSERT_EQ(put.exit_code, 0) << put.err;
  const auto after = count();
  EXPECT_EQ(after["count"], before["count"].get<std::uint64_t>() + 3);
  EXPECT_EQ(after["size"], before["size"].get<std::uint64_t>() + 6 + 2 + t.path("a.txt").size());
  if (some_volume_has_a_trash()) {
    GTEST_SKIP() << "a drive of this machine has a trash folder of its own; not emptying it";
  }
  // What leaves: the items and their info files, not the two folders that hold them.
  const std::string trash = t.path("home/.local/share/Trash");
  const std::uint64_t going = test::du_bytes(trash + "/files") + test::du_bytes(trash + "/info") -
                              test::allocated_bytes(trash + "/files") -
                              test::allocated_bytes(trash + "/info");
  auto emptied = test::run_process({test::cli_path(), "empty_recycle_bin"}, env);
  ASSERT_EQ(emptied.exit_code, 0) << emptied.err;
  const auto result = nlohmann::json::parse(emptied.out);
  EXPECT_EQ(result["deleted_count"], 3);
  EXPECT_EQ(result["freed_space"], going);
  EXPECT_EQ(result["errors"], nlohmann::json::array());
  EXPECT_EQ(count(), nlohmann::json::parse(R"({"size":0,"count":0,"disk_size":0})"));
  auto listing = test::run_process({"/usr/bin/trash-list"}, env);
  EXPECT_EQ(listing.out, "");
}

} // namespace
} // namespace cindral::platform
