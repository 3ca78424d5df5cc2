// Linux: one look at a temp entry. Sockets, pipes and devices count as in use whatever their
// times say (a listening socket keeps the time it was made), and so does a folder that some
// program holds a BSD lock on, the convention systemd-tmpfiles honours too.
#include "core/posix/unique_fd.hpp"
#include "platform/temp_exclusions.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace cindral::platform {
namespace {

TempEntry::Kind kind_of(unsigned mode) {
  if (S_ISDIR(mode)) {
    return TempEntry::Kind::Folder;
  }
  if (S_ISREG(mode) || S_ISLNK(mode)) {
    return TempEntry::Kind::Other;
  }
  return TempEntry::Kind::InUse;
}

bool folder_locked(const std::string& path) {
  // Our lock, if we got it, goes with the descriptor.
  const core::UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    return false; // nothing to ask; the removal meets the folder on its own terms
  }
  return flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

} // namespace

TempEntry look_at_temp_entry(const std::string& path, bool check_lock) {
  TempEntry entry;
  struct statx sx {};
  const unsigned mask = STATX_TYPE | STATX_UID | STATX_MTIME | STATX_CTIME | STATX_ATIME;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) != 0) {
    return entry;
  }
  entry.kind = kind_of(sx.stx_mode);
  entry.uid = sx.stx_uid;
  entry.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32U) | sx.stx_dev_minor;
  entry.mount_root = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  entry.modified = sx.stx_mtime.tv_sec;
  entry.changed = sx.stx_ctime.tv_sec;
  entry.accessed = sx.stx_atime.tv_sec;
  if (check_lock && entry.kind == TempEntry::Kind::Folder) {
    entry.locked = folder_locked(path);
  }
  return entry;
}

} // namespace cindral::platform
