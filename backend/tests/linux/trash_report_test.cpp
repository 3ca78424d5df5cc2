// The Linux trash on hand-made trash folders: what counts, what is measured, and what
// emptying removes and keeps.
#include "platform/linux/drive_table.hpp"
#include "platform/linux/trash_report.hpp"
#include "platform/system_access.hpp"
#include "support/file_flags.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <nlohmann/json.hpp>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

using test::set_immutable;

const std::string kInfo = "[Trash Info]\nPath=/home/u/x\nDeletionDate=2024-01-15T12:00:00\n";

TEST(TrashInfo, WhatParses) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {kInfo, true},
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

  void item(const std::string& name, std::uint64_t size, bool with_info = true) {
    t.file("Trash/files/" + name, size);
    if (with_info) {
      t.text_file("Trash/info/" + name + ".trashinfo", kInfo);
    }
  }

  // The anomalies and kinds of entries a real trash holds.
  void fill() {
    outside_target = t.file("outside/big", 5000);
    item("a.txt", 100);
    t.file("Trash/files/folder/one", 10);
    t.file("Trash/files/folder/sub/two", 20);
    t.symlink(outside_target, "Trash/files/folder/sub/out-link");
    t.text_file("Trash/info/folder.trashinfo", kInfo);
    t.symlink(outside_target, "Trash/files/link");
    t.text_file("Trash/info/link.trashinfo", kInfo);
    item("h1", 50);
    ASSERT_EQ(::link(t.path("Trash/files/h1").c_str(), t.path("Trash/files/h2").c_str()), 0);
    t.text_file("Trash/info/h2.trashinfo", kInfo);
    item("orphan", 7, false);
    t.text_file("Trash/info/stale.trashinfo", kInfo);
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
  EXPECT_EQ(measure_trash({}).count, 0U);
  EXPECT_FALSE(open_trash_dir("", t.path("none"), true).has_value());
}

TEST_F(Trash, EmptyingRemovesEverythingAndNoLinkTarget) {
  fill();
  const auto errors = empty_trash(dirs());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(t.exists("Trash/files"));
  EXPECT_TRUE(t.exists("Trash/info"));
  EXPECT_EQ(::rmdir(t.path("Trash/files").c_str()), 0) << "files/ is not empty";
  EXPECT_EQ(::rmdir(t.path("Trash/info").c_str()), 0) << "info/ is not empty";
  EXPECT_EQ(t.read("outside/big").size(), 5000U);
}

TEST_F(Trash, ADeepTreeGoes) {
  t.dir("Trash/files/deep");
  t.text_file("Trash/info/deep.trashinfo", kInfo);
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
  EXPECT_TRUE(empty_trash(dirs()).empty());
  EXPECT_FALSE(t.exists("Trash/files/deep"));
  EXPECT_FALSE(t.exists("Trash/info/deep.trashinfo"));
}

TEST_F(Trash, AnUndeletableItemKeepsItsInfoAndTheRestGoes) {
  fill();
  item("stuck", 3);
  if (!set_immutable(t.path("Trash/files/stuck"), true)) {
    GTEST_SKIP() << "no immutable flag on this file system";
  }
  const auto errors = empty_trash(dirs());
  set_immutable(t.path("Trash/files/stuck"), false);
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].rfind(t.path("Trash/files/stuck") + ": ", 0), 0U) << errors[0];
  EXPECT_TRUE(t.exists("Trash/files/stuck"));
  EXPECT_TRUE(t.exists("Trash/info/stuck.trashinfo"));
  EXPECT_FALSE(t.exists("Trash/files/a.txt"));
  EXPECT_FALSE(t.exists("Trash/info/a.txt.trashinfo"));
  EXPECT_FALSE(t.exists("Trash/files/orphan"));
  EXPECT_FALSE(t.exists("Trash/info/stale.trashinfo"));
}

// The system's trash functions over the home trash: the summary, and emptying that succeeds only
// when every item went, naming the one that stayed.
TEST_F(Trash, TheSystemsTrashEmptiesOnlyWhenEverythingWent) {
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
  auto failed = system.empty_trash();
  set_immutable(t.path("Trash/files/stuck"), false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text.rfind(t.path("Trash/files/stuck") + ": ", 0), 0U)
      << failed.error().text;
  EXPECT_TRUE(t.exists("Trash/info/stuck.trashinfo"));
  EXPECT_FALSE(t.exists("Trash/files/a.txt"));
  EXPECT_EQ(system.trash_summary().value().count, 1U);
  EXPECT_TRUE(system.empty_trash().ok());
  EXPECT_EQ(system.trash_summary().value().count, 0U);
  EXPECT_FALSE(t.exists("Trash/files/stuck"));
}

TEST_F(Trash, LinkedFoldersAreLeftAlone) {
  item("keep", 4);
  t.file("elsewhere/precious", 8);
  ::rename(t.path("Trash/files").c_str(), t.path("Trash/real-files").c_str());
  t.symlink(t.path("elsewhere"), "Trash/files");
  const auto errors = empty_trash(dirs());
  EXPECT_EQ(errors.size(), 1U);
  EXPECT_TRUE(t.exists("elsewhere/precious"));
  EXPECT_TRUE(t.exists("Trash/info/keep.trashinfo"));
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
  auto emptied = test::run_process({test::cli_path(), "empty_recycle_bin"}, env);
  EXPECT_EQ(emptied.out, "true\n");
  EXPECT_EQ(count(), nlohmann::json::parse(R"({"size":0,"count":0})"));
  auto listing = test::run_process({"/usr/bin/trash-list"}, env);
  EXPECT_EQ(listing.out, "");
}

} // namespace
} // namespace cindral::platform
