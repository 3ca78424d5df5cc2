// The mounted local disks, read from the mount table.
#pragma once

#include "core/result.hpp"
#include "core/system_access.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/statvfs.h>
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

// The space figures df shows for a file system, from its statvfs: used (f_blocks - f_bfree),
// free (f_bavail, what the user may still write), size = used + free, so used / size is df's
// Use%, and reserved (f_bfree - f_bavail, kept for root), which is in neither.
void set_space(core::LocalDrive& drive, const struct statvfs& figures);

// One drive: the mount's point, label ("" when the file system has none), type and space
// figures (0 when statvfs fails).
core::LocalDrive measure_drive(const MountEntry& mount);

// The drives of this machine, each measured as measure_drive does. Fails only when the mount
// table cannot be read.
core::Result<std::vector<core::LocalDrive>> local_drives();

// The drives worth showing: those with a size, in order, their texts made UTF-8 (U+FFFD in place
// of ill-formed bytes).
std::vector<core::LocalDrive> shown_drives(std::vector<core::LocalDrive> drives);

} // namespace cindral::platform
