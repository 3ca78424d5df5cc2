// What the explore index asks of a POSIX system beyond the folder edge: descriptors within the
// process's limit, and one descriptor table per walking thread.
#include "core/index_edge.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/vfs.h>

namespace cindral::core {

FolderOpen duplicate_folder(const FolderHandle& folder) {
  FolderOpen out;
  out.folder = FolderHandle(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
  out.error = out.folder.valid() ? 0 : errno;
  return out;
}

// ext4 and tmpfs fill a read until the next entry does not fit or the folder has no more;
// others (network and FUSE file systems among them) may stop short.
bool fills_every_read(const FolderHandle& folder) {
  struct statfs fs {};
  return ::fstatfs(folder.get(), &fs) == 0 &&
         (fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC);
}

// Half the process's limit at most: the rest stays for whatever else it opens meanwhile.
std::size_t open_folder_budget(std::size_t asked) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return std::min<std::size_t>(asked, limit.rlim_cur / 2);
  }
  return asked;
}

// While threads share one descriptor table, the kernel takes and drops a reference on the file
// behind every descriptor each system call names; with one table per thread it need not, which
// on a walk of stat calls is a few percent of its time. The new table starts as a copy, so the
// descriptors open before (the root's) keep their numbers. Where this is refused the walk works
// as before.
void own_folder_table() {
  (void)::unshare(CLONE_FILES);
}

bool is_mounted_volume(const FolderHandle& /*parent*/, const char* /*name*/) {
  return false;
}

} // namespace cindral::core
