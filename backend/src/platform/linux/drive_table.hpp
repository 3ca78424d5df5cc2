// Linux stand-in for the drive script: the mounted local disks, read from the mount table.
#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::platform {

// One line of /proc/self/mountinfo, mount point and source with their octal escapes decoded.
struct MountEntry {
  std::string device; // "major:minor" of the mounted file system
  std::string mount_point;
  std::string fs_type;
  std::string source;
};

std::vector<MountEntry> parse_mountinfo(std::string_view text);

// Says whether a mount is backed by a local, non-removable block device, and if so which device
// (any text that is equal for two mounts of one device).
using DeviceProbe = std::function<std::optional<std::string>(const MountEntry&)>;

// The mounts that count as drives: the one of "/" first whatever its type, then each other
// device the probe accepts, at its first mount point; read-only package images never.
std::vector<MountEntry> pick_drive_mounts(const std::vector<MountEntry>& mounts,
                                          const DeviceProbe& probe);

struct LocalDrive {
  std::string mount_point;
  std::string label; // "" when the file system has none
  std::string fs_type;
  std::uint64_t size = 0; // f_blocks * f_frsize; 0 when statvfs fails
  std::uint64_t free = 0; // f_bavail * f_frsize
};

// The drives of this machine. Fails only when the mount table cannot be read.
core::Result<std::vector<LocalDrive>> local_drives();

// What the drive script prints for these drives.
std::string drive_table_json(const std::vector<LocalDrive>& drives);

} // namespace cindral::platform
