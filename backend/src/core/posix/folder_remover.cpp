// POSIX remover edge: statx and unlinkat relative to a held folder's descriptor, folders entered
// through the folder edge (O_NOFOLLOW, never onto another mount).
#include "core/folder_remover.hpp"

#include "core/path_text.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace cindral::core {
namespace {

RemovalLook stat_at(int dir_fd, const char* name, int flags) {
  RemovalLook look;
#ifdef __linux__
  struct statx sx {};
  const unsigned mask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_UID | STATX_MTIME |
                        STATX_CTIME | STATX_NLINK | STATX_BLOCKS;
  if (statx(dir_fd, name, flags | AT_NO_AUTOMOUNT, mask, &sx) != 0) {
    look.error = errno;
    return look;
  }
  const mode_t mode = sx.stx_mode;
  look.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  look.inode = sx.stx_ino;
  look.uid = sx.stx_uid;
  look.size = sx.stx_size;
  look.allocated = sx.stx_blocks * 512;
  look.links = sx.stx_nlink;
  look.modified = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  look.changed = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
  // The root of a mount, even a bind mount of the same file system.
  look.mount = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
  struct stat st {};
  if (fstatat(dir_fd, name, &st, flags) != 0) {
    look.error = errno;
    return look;
  }
  const mode_t mode = st.st_mode;
  look.device = static_cast<std::uint64_t>(st.st_dev);
  look.inode = static_cast<std::uint64_t>(st.st_ino);
  look.uid = st.st_uid;
  look.size = static_cast<std::uint64_t>(st.st_size);
  look.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
  look.links = st.st_nlink;
  look.modified = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  look.changed = {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
#endif
  look.folder = S_ISDIR(mode);
  look.link = S_ISLNK(mode);
  return look;
}

RemovalLook look_at_held(const FolderHandle& folder) {
  return stat_at(folder.get(), "", AT_EMPTY_PATH);
}

bool valid_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

} // namespace

RemovalChild::RemovalChild(const FolderHandle& parent, std::string name)
    : parent_(parent), name_(std::move(name)),
      look_(stat_at(parent.get(), name_.c_str(), AT_SYMLINK_NOFOLLOW)) {}

RemovalChild::~RemovalChild() = default;

int RemovalChild::remove() {
  return unlinkat(parent_.get(), name_.c_str(), 0) == 0 ? 0 : errno;
}

EnteredFolder RemovalChild::enter() {
  EnteredFolder entered;
  FolderOpen opened = open_child_folder(parent_, name_.c_str(), look_.device);
  if (opened.error != 0) {
    entered.error = opened.error;
    // A link or a file now, or a mount: what the name leads to is looked at again.
    entered.changed = opened.error == ELOOP || opened.error == ENOTDIR || opened.error == EXDEV;
    return entered;
  }
  const RemovalLook now = look_at_held(opened.folder);
  if (now.error != 0 || !now.same_entry(look_) || now.mount) {
    entered.changed = true; // replaced between the look and the open
    return entered;
  }
  entered.folder = std::move(opened.folder);
  return entered;
}

// An empty folder is all rmdir takes, and it names nothing through a link.
int remove_empty_folder(const FolderHandle& parent, const std::string& name,
                        const RemovalLook& /*entered*/) {
  return unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

bool make_folder_writable(const FolderHandle& folder) {
  struct stat st {};
  if (fstat(folder.get(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & S_IWUSR) != 0) {
    return false;
  }
  return fchmod(folder.get(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR) == 0;
}

RemovalStart open_removal_start(const std::string& path) {
  RemovalStart start;
  auto split = split_parent(path);
  if (!valid_name(split.name)) {
    // "/" is the root mount; "." and ".." name no entry of their own to remove.
    start.error =
        path.empty() ? ENOENT : (path.find_first_not_of('/') == std::string::npos ? EBUSY : EINVAL);
    return start;
  }
  FolderOpen parent = open_folder_trusting_own_links(split.parent);
  if (parent.error != 0) {
    start.error = parent.error;
    return start;
  }
  start.parent = std::move(parent.folder);
  start.name = std::move(split.name);
  return start;
}

RemovalReport remove_tree_at(int parent_fd, std::string_view name, std::string_view display_path,
                             const RemoveOptions& options) {
  if (!valid_name(name)) {
    return failed_start(display_path, EINVAL);
  }
  // A descriptor of our own on the caller's folder, which stays the caller's.
  const UniqueFd parent(fcntl(parent_fd, F_DUPFD_CLOEXEC, 0));
  if (!parent.valid()) {
    return failed_start(display_path, errno);
  }
  return remove_child_tree(parent, std::string(name), display_path, options);
}

} // namespace cindral::core
