// Moving items to the freedesktop.org trash: the home trash, per-volume trash folders on a
// loop-mounted ext4 image, the safety checks of `.Trash`, and failures that must leave the item
// in place with no trash information behind.
#include "platform/linux/trash_dirs.hpp"
#include "platform/trash.hpp"
#include "support/file_flags.hpp"
#include "support/loop_volume.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <regex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::test {
namespace {

namespace fs = std::filesystem;
using platform::move_to_trash;

// The uid of the process running the tests, which names both `.Trash-$uid` and the per-user folder
// `.Trash/$uid` on a volume.
const std::string kTrashUid = std::to_string(getuid());

// Returns the folder's entry names sorted, so comparisons against a fixed list do not depend on
// directory order; with the error_code overload a missing folder gives an empty list instead of
// throwing, so an "empty" check also passes when the folder was never created.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Uses lstat, so a symlink reports its own mode and not its target's; the 07777 mask keeps the
// sticky, setuid and setgid bits along with the permissions.
unsigned trash_mode_of(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// A fixture home with its own trash.
struct Home {
  // Declared first on purpose: members are built in declaration order, and places and trash below
  // both read paths from this tree.
  TempTree tree;
  core::Places places = env_for_home(tree.path("home")).places;
  std::string trash = tree.path("home/.local/share/Trash");
  std::string info(const std::string& name) const {
    return tree.read("home/.local/share/Trash/info/" + name + ".trashinfo");
  }
};

// Each of a file, a folder, a link and a dangling link is moved, and its info file is checked for
// format and mode.
TEST(MoveToTrash, HomeTrashHoldsFilesFoldersAndLinks) {
  Home h;
  h.tree.text_file("home/docs/file.txt", "file bytes");
  h.tree.text_file("home/docs/folder/inner.txt", "inner bytes");
  h.tree.text_file("home/target.txt", "target bytes");
  h.tree.symlink(h.tree.path("home/target.txt"), "home/docs/link");
  h.tree.symlink("nowhere", "home/docs/dangling");
  for (const char* name : {"file.txt", "folder", "link", "dangling"}) {
    auto moved = move_to_trash(h.tree.path("home/docs/") + name, h.places);
    ASSERT_TRUE(moved.ok()) << name << ": " << moved.error().text;
    // The info text must be exactly the header, then Path, then DeletionDate, in that order, with
    // a seconds-precision timestamp and no time zone.
    const std::regex format("\\[Trash Info\\]\nPath=" + h.tree.path("home/docs/") + name +
                            "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    EXPECT_TRUE(std::regex_match(h.info(name), format)) << h.info(name);
    EXPECT_EQ(trash_mode_of(h.trash + "/info/" + name + ".trashinfo"), 0600U);
  }
  EXPECT_TRUE(names_in(h.tree.path("home/docs")).empty());
  EXPECT_EQ(h.tree.read("home/.local/share/Trash/files/file.txt"), "file bytes");
  EXPECT_EQ(h.tree.read("home/.local/share/Trash/files/folder/inner.txt"), "inner bytes");
  // A link is moved as the link itself, so its target stays where it was (checked below) and a
  // dangling link can be trashed too.
  EXPECT_EQ(fs::read_symlink(h.trash + "/files/link"), h.tree.path("home/target.txt"));
  EXPECT_EQ(fs::read_symlink(h.trash + "/files/dangling"), "nowhere");
  EXPECT_EQ(h.tree.read("home/target.txt"), "target bytes");
  for (const auto& dir : {h.trash, h.trash + "/files", h.trash + "/info"}) {
    EXPECT_EQ(trash_mode_of(dir), 0700U) << dir;
  }
}

// The Path value percent-encodes every byte outside the plain set, while the name in files/ keeps
// the raw bytes.
TEST(MoveToTrash, NamesArePercentEncodedBytesAndShortenedToFit) {
  struct Case {
    std::string name;
    std::string encoded;
    std::string trash_name;
  };
  const std::string long_name(255, 'x');
  // A 255-byte name is cut to 245 bytes in the trash, so its info name, 245 plus the 10 bytes of
  // ".trashinfo", is exactly 255; Path still holds the full name.
  const Case cases[] = {
      {"new\nline", "new%0Aline", "new\nline"},
      {"sp ace%#?", "sp%20ace%25%23%3F", "sp ace%#?"},
      {"bad\xFF\xFEutf8", "bad%FF%FEutf8", "bad\xFF\xFEutf8"},
      {"é-ü", "%C3%A9-%C3%BC", "é-ü"},
      {long_name, long_name, std::string(245, 'x')},
  };
  for (const auto& c : cases) {
    // A fresh home for each case, so that no case's name collides with an earlier one.
    Home h;
    h.tree.text_file("home/" + c.name, "bytes");
    auto moved = move_to_trash(h.tree.path("home/" + c.name), h.places);
    ASSERT_TRUE(moved.ok()) << moved.error().text;
    EXPECT_NE(h.info(c.trash_name).find("\nPath=" + h.tree.path("home/") + c.encoded + "\n"),
              std::string::npos);
    EXPECT_EQ(h.tree.read("home/.local/share/Trash/files/" + c.trash_name), "bytes");
  }
}

TEST(MoveToTrash, SameNameTwiceGetsDistinctEntriesAndNeverOverwrites) {
  Home h;
  // An orphan in files/ with no info file: the third move must skip same.txt_2 as well, so a free
  // name has to be free in files/, not just in info/.
  h.tree.text_file("home/.local/share/Trash/files/same.txt_2", "orphan");
  for (const char* content : {"first", "second", "third"}) {
    h.tree.text_file("home/same.txt", content);
    ASSERT_TRUE(move_to_trash(h.tree.path("home/same.txt"), h.places).ok());
  }
  // The three moves take same.txt, same.txt_1 and then same.txt_3, because same.txt_2 is already
  // taken.
  EXPECT_EQ(names_in(h.trash + "/files"),
            (std::vector<std::string>{"same.txt", "same.txt_1", "same.txt_2", "same.txt_3"}));
  EXPECT_EQ(names_in(h.trash + "/info"),
            (std::vector<std::string>{"same.txt.trashinfo", "same.txt_1.trashinfo",
                                      "same.txt_3.trashinfo"}));
  EXPECT_EQ(h.tree.read("home/.local/share/Trash/files/same.txt_2"), "orphan");
  EXPECT_EQ(h.tree.read("home/.local/share/Trash/files/same.txt_3"), "third");
}

TEST(MoveToTrash, MissingItemIsAnErrorAndLeavesNoTrace) {
  Home h;
  auto moved = move_to_trash(h.tree.path("home/none"), h.places);
  ASSERT_FALSE(moved.ok());
  // The message has the same form as other OS failures, here errno 2.
  EXPECT_EQ(moved.error().text, "No such file or directory (os error 2)");
  EXPECT_TRUE(names_in(h.trash + "/info").empty());
}

TEST(MoveToTrash, OtherVolumeUsesItsOwnTrashWithRelativePath) {
  Home h;
  LoopVolume volume(h.tree, "vol");
  REQUIRE_MOUNTED(volume);
  h.tree.text_file("vol/sub/deep/b.txt", "volume bytes");
  auto moved = move_to_trash(volume.path("sub/deep/b.txt"), h.places);
  ASSERT_TRUE(moved.ok()) << moved.error().text;
  // On another volume, with no `.Trash` present, the item goes to `$top/.Trash-$uid`, created with
  // mode 0700.
  const std::string trash = volume.path(".Trash-" + kTrashUid);
  EXPECT_EQ(trash_mode_of(trash), 0700U);
  EXPECT_EQ(h.tree.read("vol/.Trash-" + kTrashUid + "/files/b.txt"), "volume bytes");
  // Path is relative to the volume's mount point, not absolute.
  EXPECT_NE(h.tree.read("vol/.Trash-" + kTrashUid + "/info/b.txt.trashinfo")
                .find("\nPath=sub/deep/b.txt\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(h.trash + "/info")); // nothing went to the home trash
}

// `$top/.Trash` serves only as a real sticky folder; anything else falls back to `.Trash-$uid`.
TEST(MoveToTrash, SharedTrashFolderChecks) {
  struct Case {
    const char* name;
    std::function<void(const LoopVolume&)> prepare;
    std::string expected_trash; // relative to the mount point
  };
  // The two places an item can land: the per-uid fallback, or the uid's folder inside a shared
  // sticky `.Trash`.
  const std::string own = ".Trash-" + kTrashUid;
  const std::string shared = ".Trash/" + kTrashUid;
  const Case cases[] = {
      {"sticky",
       [](const LoopVolume& v) {
         fs::create_directory(v.path(".Trash"));
         chmod(v.path(".Trash").c_str(), 01777);
       },
       shared},
      {"not sticky",
       [](const LoopVolume& v) {
         fs::create_directory(v.path(".Trash"));
         chmod(v.path(".Trash").c_str(), 0777);
       },
       own},
      {"link to sticky",
       [](const LoopVolume& v) {
         fs::create_directory(v.path("elsewhere"));
         chmod(v.path("elsewhere").c_str(), 01777);
         // A link to a sticky folder is refused even though its target would qualify.
         fs::create_directory_symlink("elsewhere", v.path(".Trash"));
       },
       own},
      {"a file", [](const LoopVolume& v) { std::ofstream(v.path(".Trash")) << "x"; }, own},
      {"uid entry a file",
       [&](const LoopVolume& v) {
         // `.Trash` itself qualifies here, but its uid entry is a file, so the fallback is used.
         fs::create_directory(v.path(".Trash"));
         chmod(v.path(".Trash").c_str(), 01777);
         std::ofstream(v.path(shared)) << "x";
       },
       own},
  };
  for (const auto& c : cases) {
    Home h;
    LoopVolume volume(h.tree, "vol");
    REQUIRE_MOUNTED(volume);
    c.prepare(volume);
    h.tree.text_file("vol/item", "item bytes");
    auto moved = move_to_trash(volume.path("item"), h.places);
    ASSERT_TRUE(moved.ok()) << c.name << ": " << moved.error().text;
    EXPECT_EQ(h.tree.read("vol/" + c.expected_trash + "/files/item"), "item bytes") << c.name;
    // The mount point is given twice, yet it must yield one entry; the home trash is absent, so it
    // is not listed.
    auto listed = platform::trash_dirs(h.places, {volume.mount_point(), volume.mount_point()});
    ASSERT_EQ(listed.size(), 1U) << c.name; // the home trash does not exist; the volume's once
    EXPECT_EQ(listed[0].path, volume.path(c.expected_trash)) << c.name;
    EXPECT_EQ(listed[0].top_dir, volume.mount_point());
  }
}

// Failures on the item's own volume: the item stays, no trash information anywhere, no copy.
TEST(MoveToTrash, NoUsableTrashOnTheVolumeKeepsTheItem) {
  Home h;
  LoopVolume volume(h.tree, "vol");
  REQUIRE_MOUNTED(volume);
  h.tree.text_file("vol/item", "item bytes");
  // A file holds the `.Trash-$uid` name and there is no `.Trash`, so the volume has no trash at
  // all; the item must not fall back to the home trash (checked below).
  std::ofstream(volume.path(".Trash-" + kTrashUid)) << "not a folder";
  auto moved = move_to_trash(volume.path("item"), h.places);
  ASSERT_FALSE(moved.ok());
  EXPECT_NE(moved.error().text.find("no usable trash folder on the volume mounted at " +
                                    volume.mount_point()),
            std::string::npos)
      << moved.error().text;
  EXPECT_EQ(h.tree.read("vol/item"), "item bytes");
  EXPECT_FALSE(fs::exists(h.trash));

  fs::remove(volume.path(".Trash-" + kTrashUid));
  // With the blocker gone, a read-only remount makes creating the trash fail with errno 30
  // instead.
  ASSERT_EQ(run_process({"/bin/sh", "-c", "mount -o remount,ro \"$1\"", "sh", volume.mount_point()})
                .exit_code,
            0);
  moved = move_to_trash(volume.path("item"), h.places);
  ASSERT_FALSE(moved.ok());
  EXPECT_NE(moved.error().text.find("Read-only file system (os error 30)"), std::string::npos);
  EXPECT_EQ(h.tree.read("vol/item"), "item bytes");
  EXPECT_FALSE(fs::exists(h.trash));
}

TEST(MoveToTrash, FullDiskLeavesNoInformationFileAndKeepsTheItem) {
  Home h;
  // A 4M volume, small enough to fill quickly.
  LoopVolume volume(h.tree, "vol", "4M");
  REQUIRE_MOUNTED(volume);
  h.tree.text_file("vol/victim.txt", "victim bytes");
  // The trash folders exist up front, so the failure comes when the info file is written, not when
  // folders are created.
  fs::create_directories(volume.path(".Trash-" + kTrashUid + "/info"));
  fs::create_directories(volume.path(".Trash-" + kTrashUid + "/files"));
  chmod(volume.path(".Trash-" + kTrashUid).c_str(), 0700);
  {
    std::ofstream filler(volume.path("filler"), std::ios::binary);
    const std::string block(4096, 'f');
    // Writes 4096-byte blocks until a write fails, which leaves the volume full.
    while (filler.write(block.data(), block.size())) {
    }
  }
  auto moved = move_to_trash(volume.path("victim.txt"), h.places);
  ASSERT_FALSE(moved.ok());
  EXPECT_NE(moved.error().text.find("(os error 28)"), std::string::npos) << moved.error().text;
  EXPECT_EQ(h.tree.read("vol/victim.txt"), "victim bytes");
  // Both trash folders stay empty: no partial info file and no copy of the item is left.
  EXPECT_TRUE(names_in(volume.path(".Trash-" + kTrashUid + "/info")).empty());
  EXPECT_TRUE(names_in(volume.path(".Trash-" + kTrashUid + "/files")).empty());
}

// The information file is written, then the rename is refused (an immutable item, refused even
// to root): the information file must be taken back.
TEST(MoveToTrash, RenameFailureRemovesTheInformationFile) {
  Home h;
  const std::string item = h.tree.text_file("home/locked", "item bytes");
  // set_immutable returns false when the file system lacks the flag; the test is then skipped.
  if (!set_immutable(item, true)) {
    GTEST_SKIP() << "this file system does not support the immutable flag";
  }
  auto moved = move_to_trash(item, h.places);
  // Cleared before any assertion, because a failing ASSERT returns early and an immutable file
  // would keep the temporary tree from being removed.
  set_immutable(item, false);
  ASSERT_FALSE(moved.ok());
  // The rename fails with errno 1, EPERM.
  EXPECT_EQ(moved.error().text, "Operation not permitted (os error 1)");
  EXPECT_EQ(h.tree.read("home/locked"), "item bytes");
  EXPECT_TRUE(names_in(h.trash + "/info").empty());
  EXPECT_TRUE(names_in(h.trash + "/files").empty());
}

} // namespace
} // namespace cindral::test
