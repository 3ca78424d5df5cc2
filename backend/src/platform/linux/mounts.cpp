// Linux: the kernel marks the root of every mount (bind mounts included) in statx; kernels too old
// to say so are answered by comparing the folder's device with its parent's. A folder is known by
// its device and inode numbers.
#include "platform/mounts.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace cindral::platform {
namespace {

bool differs_from_parent(const std::string& path, const struct stat& self) {
  struct stat parent {};
  if (stat((path + "/..").c_str(), &parent) != 0) {
    return false;
  }
  // The root of the whole tree is its own parent.
  return parent.st_dev != self.st_dev || parent.st_ino == self.st_ino;
}

} // namespace

bool is_mount_point(const std::string& path) {
  struct statx info {};
  if (path.empty() || statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                            STATX_TYPE, &info) != 0) {
    return false;
  }
  if (!S_ISDIR(info.stx_mode)) {
    return false;
  }
  if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  struct stat self {};
  return lstat(path.c_str(), &self) == 0 && differs_from_parent(path, self);
}

std::optional<FolderId> folder_id(const std::string& path) {
  struct stat info {};
  if (path.empty() || lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::nullopt;
  }
  return FolderId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace cindral::platform
