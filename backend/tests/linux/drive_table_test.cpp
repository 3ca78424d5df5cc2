// The Linux drives: reading the mount table, choosing the drives, which of them are shown, and
// their space figures beside df's.
#include "platform/linux/drive_table.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/mount.h>

namespace cindral::platform {
namespace {

// Three lines carry a different number of tagged fields before the " - " separator: one, none, and
// two. The type and source are therefore taken from after that separator. Octal escapes in the
// mount point are decoded, so \040 becomes a space and \134 a backslash. The junk line and the
// empty line yield no entry, which leaves three.
TEST(DriveTable, ParsesMountinfoLines) {
  const char* text =
      "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
      "40 27 8:17 / /media/my\\040disk\\134x rw - vfat /dev/sdb1 rw\n"
      "41 27 0:5 /sub /srv/bind rw master:3 propagation_from:2 - btrfs /dev/sda2 rw\n"
      "broken line\n"
      "\n";
  const auto mounts = parse_mountinfo(text);
  ASSERT_EQ(mounts.size(), 3U);
  EXPECT_EQ(mounts[0].device, "254:0");
  EXPECT_EQ(mounts[0].mount_point, "/");
  EXPECT_EQ(mounts[0].fs_type, "ext4");
  EXPECT_EQ(mounts[0].source, "/dev/vda");
  EXPECT_EQ(mounts[1].mount_point, "/media/my disk\\x");
  EXPECT_EQ(mounts[2].mount_point, "/srv/bind");
  EXPECT_EQ(mounts[2].fs_type, "btrfs");
  EXPECT_EQ(mounts[2].source, "/dev/sda2");
}

// The root here is an overlay the probe does not know, yet it comes first. After it, a mount is
// kept only when the probe gives it a key, and only the first mount per key. /srv/again repeats
// 8:2 and is dropped. /proc, the loop, the vfat and the nfs mount all get no key and are dropped
// too.
TEST(DriveTable, PicksRootFirstThenOneMountPerLocalDevice) {
  const char* text = "20 1 0:20 / /proc rw - proc proc rw\n"
                     "21 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                     "22 1 0:30 / / rw - overlay overlay rw\n"
                     "23 1 8:2 / /srv/again rw - ext4 /dev/sda2 rw\n"
                     "24 1 7:1 / /snap/core/1 ro - squashfs /dev/loop1 ro\n"
                     "25 1 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
                     "26 1 0:40 / /mnt/nfs rw - nfs4 server:/x rw\n"
                     "27 1 8:3 / /data rw - xfs /dev/sda3 rw\n";
  // The fake knows sda as a fixed disk and sdb as removable; everything else is not a disk.
  const std::map<std::string, std::string> fixed = {{"/dev/sda2", "8:2"}, {"/dev/sda3", "8:3"}};
  // Looks up the source path alone; any source missing from the table counts as no disk.
  const DeviceProbe probe = [&](const MountEntry& m) -> std::optional<std::string> {
    auto it = fixed.find(m.source);
    return it == fixed.end() ? std::nullopt : std::optional(it->second);
  };
  std::vector<std::string> points;
  for (const auto& m : pick_drive_mounts(parse_mountinfo(text), probe)) {
    points.push_back(m.mount_point);
  }
  EXPECT_EQ(points, (std::vector<std::string>{"/", "/home", "/data"}));
}

// /boot comes first in the table, but the root claims device 8:2 before any other mount does, so
// /boot is the one dropped.
TEST(DriveTable, RootSharingADeviceIsListedOnce) {
  const char* text = "21 1 8:2 / /boot rw - ext4 /dev/sda2 rw\n"
                     "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n";
  // Every mount maps to the same key, so only one of the two can be picked.
  const DeviceProbe probe = [](const MountEntry&) { return std::optional<std::string>("8:2"); };
  const auto picked = pick_drive_mounts(parse_mountinfo(text), probe);
  ASSERT_EQ(picked.size(), 1U);
  EXPECT_EQ(picked[0].mount_point, "/");
}

// Each entry reads as id, label, file system, size, free, reserved. Drives of size zero are left
// out: the nfs one here, and a lone root of size 0 at the end. Each byte that is not valid UTF-8,
// in a label or an id, comes back as the replacement sequence EF BF BD.
TEST(DriveTable, ShowsDrivesWithASizeAsUtf8) {
  const auto shown = shown_drives({{"/", "root", "ext4", 100, 40, 9},
                                   {"/gone", "", "nfs", 0, 0, 0},
                                   {"/data", "d\xff", "xfs", 5, 1, 0},
                                   {"/media/\xfe", "", "vfat", 7, 7, 0}});
  ASSERT_EQ(shown.size(), 3U);
  EXPECT_EQ(shown[0].id, "/");
  EXPECT_EQ(shown[0].label, "root");
  EXPECT_EQ(shown[0].file_system, "ext4");
  EXPECT_EQ(shown[0].size, 100U);
  EXPECT_EQ(shown[0].free, 40U);
  EXPECT_EQ(shown[0].reserved, 9U);
  EXPECT_EQ(shown[1].label, "d\xef\xbf\xbd");
  EXPECT_EQ(shown[2].id, "/media/\xef\xbf\xbd");
  EXPECT_TRUE(shown_drives({{"/", "", "ext4", 0, 0, 0}}).empty());
}

// Runs against this machine's real mount table, so it checks only what holds on any machine whose
// root is a listed drive.
TEST(DriveTable, ThisMachineHasItsRootFileSystem) {
  auto drives = local_drives();
  ASSERT_TRUE(drives.ok()) << drives.error().text;
  ASSERT_FALSE(drives.value().empty());
  const auto& root = drives.value().front();
  EXPECT_EQ(root.id, "/");
  EXPECT_FALSE(root.file_system.empty());
  EXPECT_GT(root.size, 0U);
  EXPECT_LE(root.free, root.size);
}

// df's rule: Used = blocks - bfree, Avail = bavail, Use% = Used / (Used + Avail); the root's
// reserve (bfree - bavail) is in neither.
TEST(DriveTable, SpaceIsUsedPlusAvailableWithTheReserveApart) {
  // Each case pairs raw statvfs counts with the byte figures set_space must produce from them.
  struct Case {
    const char* name;
    std::uint64_t blocks, bfree, bavail, frsize;
    std::uint64_t size, free, reserved;
  };
  // Traced for "reserve": used = 1000 - 300 = 700 blocks and available = 250. So size = 950 ×
  // 4096, free = 250 × 4096, and reserved = 300 - 250 = 50 blocks. The last two cases are out of
  // order. Used floors at zero (10 - 20 gives 0, so size is 20 blocks), and a negative reserve (10
  // - 30) becomes 0, so size is 90 + 30 = 120.
  const Case cases[] = {
      {"reserve", 1000, 300, 250, 4096, 950 * 4096, 250 * 4096, 50 * 4096},
      {"no_reserve", 1000, 300, 300, 1024, 1000 * 1024, 300 * 1024, 0},
      {"full_but_the_reserve", 1000, 50, 0, 4096, 950 * 4096, 0, 50 * 4096},
      {"more_free_than_blocks", 10, 20, 20, 512, 20 * 512, 20 * 512, 0},
      {"more_available_than_free", 100, 10, 30, 512, 120 * 512, 30 * 512, 0},
  };
  for (const auto& c : cases) {
    struct statvfs figures {};
    figures.f_blocks = c.blocks;
    figures.f_bfree = c.bfree;
    figures.f_bavail = c.bavail;
    figures.f_frsize = c.frsize;
    core::LocalDrive drive;
    set_space(drive, figures);
    EXPECT_EQ(drive.size, c.size) << c.name;
    EXPECT_EQ(drive.free, c.free) << c.name;
    EXPECT_EQ(drive.reserved, c.reserved) << c.name;
  }
}

struct DfFigures {
  std::uint64_t size = 0, used = 0, avail = 0;
  bool operator==(const DfFigures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DfFigures& f) {
  return out << "size " << f.size << " used " << f.used << " avail " << f.avail;
}

// -B1 makes df print bytes, and --output fixes the column order. The first line is the header, and
// the second holds the figures for the file system containing mount_point.
DfFigures df_of(const std::string& mount_point) {
  const auto r = test::run_process({"/usr/bin/df", "-B1", "--output=size,used,avail", mount_point});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string header;
  std::getline(lines, header);
  DfFigures figures;
  lines >> figures.size >> figures.used >> figures.avail;
  return figures;
}

// What df would print from our figures: its Size is used + available + the reserve.
DfFigures as_df(const core::LocalDrive& drive) {
  // Adds the reserve back, since our size leaves it out. For the "reserve" case, 950 + 50 gives
  // df's 1000 blocks, with used 950 - 250 = 700 and avail 250.
  return {drive.size + drive.reserved, drive.size - drive.free, drive.free};
}

// One folder mounted for a test, unmounted when it goes.
class Mounted {
public:
  // The shell gets "sh" as $0, the mount point as $1 and the tree's root as $2. A nonzero exit
  // leaves mounted_ false and keeps stderr for the skip message.
  Mounted(test::TempTree& tree, const std::string& name, const std::string& command) {
    point_ = tree.dir(name);
    const auto r = test::run_process({"/bin/sh", "-c", command, "sh", point_, tree.root()});
    mounted_ = r.exit_code == 0;
    why_ = r.err;
  }
  // MNT_DETACH unmounts lazily, so a file still open below the point cannot block it.
  ~Mounted() {
    if (mounted_) {
      umount2(point_.c_str(), MNT_DETACH);
    }
  }
  // Not copyable, so each mount is undone by exactly one destructor.
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& point() const { return point_; }

private:
  std::string point_;
  bool mounted_ = false;
  std::string why_;
};

// Writes that many 'x' bytes, replacing any earlier contents.
void fill(const std::string& path, std::size_t bytes) {
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// A small tmpfs and an ext4 image that keeps 5 % for root, each partly filled, measured as the
// drives list measures them and by df.
TEST(DriveSpace, MountsShowDfsUsedAndAvailable) {
  test::TempTree tree;
  const Mounted tmpfs(tree, "tmpfs", R"(mount -t tmpfs -o size=8m tmpfs "$1")");
  const Mounted ext4(tree, "ext4",
                     R"(truncate -s 32M "$2/ext4.img" && mkfs.ext4 -q -F -m 5 "$2/ext4.img" && )"
                     R"(mount -o loop "$2/ext4.img" "$1")");
  // GTEST_SKIP leaves the whole test. A refused ext4 mount skips after tmpfs was already checked;
  // a refused tmpfs mount skips ext4 as well.
  for (const Mounted* mount : {&tmpfs, &ext4}) {
    if (!mount->mounted()) {
      GTEST_SKIP() << "this machine refuses the mount: " << mount->why();
    }
    fill(mount->point() + "/data", 3'000'000);
    // Only the mount point is filled in the entry handed to measure_drive.
    const auto drive = measure_drive({"", mount->point(), "", ""});
    EXPECT_EQ(as_df(drive), df_of(mount->point())) << mount->point();
  }
  // mkfs -m 5 reserves 5 % of the blocks for root, so the ext4 drive must report a reserve.
  EXPECT_GT(measure_drive({"", ext4.point(), "", ""}).reserved, 0U);
}

// The root file system may be written to meanwhile: a figure is compared once it held still
// across df's run.
TEST(DriveSpace, RootShowsDfsUsedAndAvailable) {
  auto drives = local_drives();
  ASSERT_TRUE(drives.ok()) << drives.error().text;
  ASSERT_FALSE(drives.value().empty());
  ASSERT_EQ(drives.value().front().id, "/");
  // Up to 20 tries. When the figures taken just before and just after df agree, nothing changed
  // during df's run and it must match. If no try holds still, the test skips rather than fails.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const auto before = measure_drive({"", "/", "", ""});
    const auto df = df_of("/");
    const auto after = measure_drive({"", "/", "", ""});
    if (as_df(before) == as_df(after)) {
      EXPECT_EQ(as_df(before), df);
      return;
    }
  }
  GTEST_SKIP() << "the root file system kept changing";
}

} // namespace
} // namespace cindral::platform
