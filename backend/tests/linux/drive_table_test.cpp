// The Linux drives: reading the mount table, choosing the drives, which of them are shown.
#include "platform/linux/drive_table.hpp"

#include <gtest/gtest.h>
#include <map>

namespace cindral::platform {
namespace {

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

TEST(DriveTable, RootSharingADeviceIsListedOnce) {
  const char* text = "21 1 8:2 / /boot rw - ext4 /dev/sda2 rw\n"
                     "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n";
  const DeviceProbe probe = [](const MountEntry&) { return std::optional<std::string>("8:2"); };
  const auto picked = pick_drive_mounts(parse_mountinfo(text), probe);
  ASSERT_EQ(picked.size(), 1U);
  EXPECT_EQ(picked[0].mount_point, "/");
}

TEST(DriveTable, ShowsDrivesWithASizeAsUtf8) {
  const auto shown = shown_drives({{"/", "root", "ext4", 100, 40},
                                   {"/gone", "", "nfs", 0, 0},
                                   {"/data", "d\xff", "xfs", 5, 1},
                                   {"/media/\xfe", "", "vfat", 7, 7}});
  ASSERT_EQ(shown.size(), 3U);
  EXPECT_EQ(shown[0].id, "/");
  EXPECT_EQ(shown[0].label, "root");
  EXPECT_EQ(shown[0].file_system, "ext4");
  EXPECT_EQ(shown[0].size, 100U);
  EXPECT_EQ(shown[0].free, 40U);
  EXPECT_EQ(shown[1].label, "d\xef\xbf\xbd");
  EXPECT_EQ(shown[2].id, "/media/\xef\xbf\xbd");
  EXPECT_TRUE(shown_drives({{"/", "", "ext4", 0, 0}}).empty());
}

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

} // namespace
} // namespace cindral::platform
