// POSIX body of the removal engine: an explicit stack of folders, each opened relative to its
// parent with O_NOFOLLOW, at most kMaxOpenFolders of them open at once.
#include "core/remove_tree.hpp"

#include "core/path_text.hpp"
#include "core/posix/folder_fd.hpp"
#include "core/removal_tally.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace cindral::core {
namespace {

constexpr int kOpenFolder = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
// Deeper folders are closed from the top of the tree down and reopened through ".." on the way
// back, so any depth needs only this many descriptors.
constexpr std::size_t kMaxOpenFolders = 48;
// How often one entry may change under us before it is reported instead of looked at again.
constexpr int kMaxAttempts = 3;

struct Meta {
  int error = 0;
  mode_t mode = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  uid_t uid = 0;
  std::uint64_t size = 0;
  std::uint64_t allocated = 0; // st_blocks x 512
  std::uint64_t links = 1;
  FileTime modified;
  FileTime changed;
  bool mount_root = false; // the root of a mount, even a bind mount of the same file system
};

Meta stat_at(int dir_fd, const char* name, int flags) {
  Meta m;
#ifdef __linux__
  struct statx sx {};
  const unsigned mask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_UID | STATX_MTIME |
                        STATX_CTIME | STATX_NLINK | STATX_BLOCKS;
  if (statx(dir_fd, name, flags | AT_NO_AUTOMOUNT, mask, &sx) != 0) {
    m.error = errno;
    return m;
  }
  m.mode = sx.stx_mode;
  m.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  m.ino = sx.stx_ino;
  m.uid = sx.stx_uid;
  m.size = sx.stx_size;
  m.allocated = sx.stx_blocks * 512;
  m.links = sx.stx_nlink;
  m.modified = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  m.changed = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
  m.mount_root = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
  struct stat st {};
  if (fstatat(dir_fd, name, &st, flags) != 0) {
    m.error = errno;
    return m;
  }
  m.mode = st.st_mode;
  m.dev = st.st_dev;
  m.ino = st.st_ino;
  m.uid = st.st_uid;
  m.size = static_cast<std::uint64_t>(st.st_size);
  m.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
  m.links = st.st_nlink;
  m.modified = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  m.changed = {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
#endif
  return m;
}

Meta stat_fd(int fd) {
  return stat_at(fd, "", AT_EMPTY_PATH);
}

GoneEntry gone_entry(const Meta& meta) {
  return {static_cast<std::uint64_t>(meta.dev), static_cast<std::uint64_t>(meta.ino), meta.size,
          meta.allocated, meta.links};
}

// The folder holding the start and the start's own name; trailing separators are dropped.
std::optional<ParentAndName> split_start(std::string_view path) {
  auto start = split_parent(path);
  if (start.name.empty() || start.name == "." || start.name == "..") {
    return std::nullopt;
  }
  return start;
}

struct RemovalFrame {
  UniqueFd fd;              // invalid while closed to bound the descriptors in use
  Meta meta;                // the folder as opened
  std::string name;         // name in the parent folder
  std::size_t path_end = 0; // its path text is the deepest folder's, cut here
  std::vector<std::string> names;
  std::size_t next = 0;
  bool kept = false;    // something below could not be removed, so this folder stays too
  bool refused = false; // the filter keeps this folder itself; its children may still go
};

// Removes one named entry of a folder the caller holds open.
class Remover {
public:
  Remover(int parent_fd, std::string name, std::string_view path, const RemoveOptions& options)
      : path_(path), options_(options), tally_(report_, options), start_name_(std::move(name)),
        parent_fd_(parent_fd) {}
  Remover(const Remover&) = delete;
  Remover& operator=(const Remover&) = delete;

  RemovalReport run();

private:
  void start_folder(const Meta& meta);
  void push_folder(UniqueFd fd, const Meta& meta, std::string name, bool refused = false);
  bool allowed(std::string_view name, const Meta& meta) const;
  bool start_allowed(const Meta& meta) const;
  void list_top();
  void remove_entry(const std::string& name);
  void finish_top();
  bool reopen_parent_of_top();
  bool make_top_writable();
  void keep(std::size_t frame, std::string_view name, int error);
  void fail_start(int error) {
    report_.start_error = error;
    report_.add(OsError{path_, error, {}});
  }
  std::string path_of(std::size_t frame, std::string_view name = {}) const;
  // The path to record an entry under; "" when entries are not recorded.
  std::string recorded(std::size_t frame, std::string_view name = {}) const {
    return options_.record ? path_of(frame, name) : std::string();
  }

  const std::string path_;
  const RemoveOptions& options_;
  RemovalReport report_;
  RemovalTally tally_;
  std::string start_name_;
  int parent_fd_ = -1; // borrowed
  dev_t root_dev_ = 0;
  std::vector<RemovalFrame> frames_;
  // The deepest folder's path text, grown and cut as folders are entered and left, so that a
  // path costs its length and not its depth in joins.
  std::string current_;
  std::size_t lowest_open_ = 0; // frames below this index have their descriptor closed
  bool aborted_ = false;
};

RemovalReport Remover::run() {
  const Meta meta = stat_at(parent_fd_, start_name_.c_str(), AT_SYMLINK_NOFOLLOW);
  if (meta.error != 0) {
    fail_start(meta.error);
  } else if (S_ISDIR(meta.mode)) {
    start_folder(meta);
  } else if (!options_.remove_start) {
    // Emptying a link would empty whatever it points at.
    fail_start(S_ISLNK(meta.mode) ? ELOOP : ENOTDIR);
  } else if (!start_allowed(meta)) {
    // kept by choice: no error
  } else if (options_.dry_run || unlinkat(parent_fd_, start_name_.c_str(), 0) == 0) {
    tally_.file_went(path_, gone_entry(meta));
    report_.start_removed = !options_.dry_run;
  } else {
    fail_start(errno);
  }
  tally_.finish();
  return std::move(report_);
}

void Remover::start_folder(const Meta& meta) {
  const Meta parent = stat_fd(parent_fd_);
  if (meta.mount_root || parent.error != 0 || meta.dev != parent.dev) {
    fail_start(EBUSY);
    return;
  }
  UniqueFd fd(openat(parent_fd_, start_name_.c_str(), kOpenFolder));
  if (!fd.valid()) {
    fail_start(errno);
    return;
  }
  const Meta opened = stat_fd(fd.get());
  if (opened.error != 0 || opened.mount_root || opened.dev != parent.dev) {
    fail_start(opened.error != 0 ? opened.error : EBUSY);
    return;
  }
  root_dev_ = opened.dev;
  push_folder(std::move(fd), opened, start_name_, !options_.remove_start || !start_allowed(opened));
  while (!frames_.empty() && !aborted_) {
    RemovalFrame& top = frames_.back();
    if (top.next < top.names.size()) {
      std::string name = std::move(top.names[top.next++]);
      remove_entry(name);
    } else {
      finish_top();
    }
  }
}

void Remover::push_folder(UniqueFd fd, const Meta& meta, std::string name, bool refused) {
  if (frames_.size() - lowest_open_ >= kMaxOpenFolders) {
    frames_[lowest_open_].fd.reset();
    ++lowest_open_;
  }
  if (frames_.empty()) {
    current_ = path_;
  } else {
    if (!ends_with_separator(current_)) {
      current_.push_back(kSeparator);
    }
    current_.append(name);
  }
  RemovalFrame frame;
  frame.fd = std::move(fd);
  frame.meta = meta;
  frame.name = std::move(name);
  frame.path_end = current_.size();
  frame.refused = refused;
  frames_.push_back(std::move(frame));
  tally_.open_folder();
  list_top();
}

void Remover::list_top() {
  const std::size_t index = frames_.size() - 1;
  RemovalFrame& top = frames_.back();
  if (const int error = list_names(top.fd.get(), top.names); error != 0) {
    report_.start_error = index == 0 ? error : report_.start_error;
    keep(index, {}, error);
  }
  if (options_.after_listing) {
    options_.after_listing(path_of(index));
  }
}

void Remover::remove_entry(const std::string& name) {
  const std::size_t index = frames_.size() - 1;
  const int fd = frames_[index].fd.get();
  bool made_writable = false;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const Meta meta = stat_at(fd, name.c_str(), AT_SYMLINK_NOFOLLOW);
    if (meta.error == ENOENT) {
      return;
    }
    if (meta.error != 0) {
      return keep(index, name, meta.error);
    }
    const bool may_go = allowed(name, meta);
    if (!S_ISDIR(meta.mode)) {
      if (!may_go) {
        frames_[index].kept = true; // kept by choice: no error
        return;
      }
      if (options_.dry_run || unlinkat(fd, name.c_str(), 0) == 0) {
        tally_.file_went(recorded(index, name), gone_entry(meta));
        return;
      }
      const int error = errno;
      if (error == ENOENT) {
        return;
      }
      if (error == EISDIR) {
        continue; // became a folder since the look above
      }
      if ((error == EACCES || error == EPERM) && !made_writable && make_top_writable()) {
        made_writable = true;
        continue;
      }
      return keep(index, name, error);
    }
    if (meta.mount_root || meta.dev != root_dev_) {
      return keep(index, name, EBUSY); // another file system: never entered
    }
    UniqueFd child(openat(fd, name.c_str(), kOpenFolder));
    if (!child.valid()) {
      const int error = errno;
      if (error == ENOENT) {
        return;
      }
      if (error == ELOOP || error == ENOTDIR) {
        continue; // swapped for a link or a file: look again, it is removed as what it is now
      }
      // Unreadable, but it may be empty. A dry run cannot tell, and a refused folder stays.
      if (may_go && !options_.dry_run && unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0) {
        tally_.open_folder();
        tally_.close_folder(true, recorded(index, name), gone_entry(meta));
        return;
      }
      return keep(index, name, error);
    }
    const Meta opened = stat_fd(child.get());
    if (opened.error != 0 || opened.dev != meta.dev || opened.ino != meta.ino ||
        opened.mount_root) {
      continue; // replaced between the look and the open
    }
    return push_folder(std::move(child), opened, name, !may_go);
  }
  keep(index, name, EAGAIN);
}

void Remover::finish_top() {
  const std::size_t index = frames_.size() - 1;
  const bool stays = frames_[index].kept || frames_[index].refused;
  const GoneEntry gone = gone_entry(frames_[index].meta);
  const std::string path = recorded(index);
  if (index == 0) {
    frames_.pop_back();
    if (stays) {
      tally_.close_folder(false, path, gone);
      return;
    }
    if (options_.dry_run || unlinkat(parent_fd_, start_name_.c_str(), AT_REMOVEDIR) == 0) {
      tally_.close_folder(true, path, gone);
      report_.start_removed = !options_.dry_run;
    } else if (errno == ENOENT) {
      tally_.close_folder(false, path, gone);
      report_.start_removed = true;
    } else {
      tally_.close_folder(false, path, gone);
      fail_start(errno);
    }
    return;
  }
  if (!frames_[index - 1].fd.valid() && !reopen_parent_of_top()) {
    return;
  }
  const std::string name = std::move(frames_[index].name);
  frames_.pop_back();
  current_.resize(frames_.back().path_end);
  if (stays) {
    // Kept by choice, or something inside stays and was reported where it happened.
    tally_.close_folder(false, path, gone);
    frames_.back().kept = true;
    return;
  }
  for (bool made_writable = false;;) {
    if (options_.dry_run || unlinkat(frames_.back().fd.get(), name.c_str(), AT_REMOVEDIR) == 0) {
      tally_.close_folder(true, path, gone);
      return;
    }
    const int error = errno;
    if (error == ENOENT) {
      tally_.close_folder(false, path, gone);
      return;
    }
    if ((error == EACCES || error == EPERM) && !made_writable && make_top_writable()) {
      made_writable = true;
      continue;
    }
    tally_.close_folder(false, path, gone);
    return keep(index - 1, name, error);
  }
}

// Comes back up from the deepest open folder through "..", checking it is still the folder we
// went down from; a tree moved meanwhile stops the removal rather than touch another folder.
bool Remover::reopen_parent_of_top() {
  const std::size_t index = frames_.size() - 1;
  RemovalFrame& parent = frames_[index - 1];
  UniqueFd fd(openat(frames_[index].fd.get(), "..", kOpenFolder));
  Meta meta;
  if (!fd.valid()) {
    meta.error = errno;
  } else {
    meta = stat_fd(fd.get());
  }
  if (meta.error != 0 || meta.dev != parent.meta.dev || meta.ino != parent.meta.ino) {
    report_.add(OsError{path_of(index - 1), ESTALE, "moved during removal, not removed"});
    aborted_ = true;
    return false;
  }
  parent.fd = std::move(fd);
  lowest_open_ = index - 1;
  return true;
}

// Adds owner write and search permission to the deepest folder when the user owns it and it
// lacks them, so read-only trees (module and package caches) can be emptied.
bool Remover::make_top_writable() {
  if (!options_.make_writable || options_.dry_run) {
    return false;
  }
  const int fd = frames_.back().fd.get();
  const Meta meta = stat_fd(fd);
  if (meta.error != 0 || meta.uid != geteuid() || (meta.mode & S_IWUSR) != 0) {
    return false;
  }
  return fchmod(fd, (meta.mode & 07777) | S_IWUSR | S_IXUSR) == 0;
}

bool Remover::allowed(std::string_view name, const Meta& meta) const {
  if (!options_.may_remove) {
    return true;
  }
  const std::string path = path_of(frames_.size() - 1, name);
  return options_.may_remove(RemovalCandidate{path, S_ISDIR(meta.mode), meta.uid, meta.modified,
                                              meta.changed, static_cast<std::uint64_t>(meta.dev),
                                              static_cast<std::uint64_t>(meta.ino), false});
}

bool Remover::start_allowed(const Meta& meta) const {
  if (!options_.ask_about_start || !options_.may_remove) {
    return true;
  }
  return options_.may_remove(RemovalCandidate{path_, S_ISDIR(meta.mode), meta.uid, meta.modified,
                                              meta.changed, static_cast<std::uint64_t>(meta.dev),
                                              static_cast<std::uint64_t>(meta.ino), true});
}

void Remover::keep(std::size_t frame, std::string_view name, int error) {
  report_.add(OsError{path_of(frame, name), error, {}});
  frames_[frame].kept = true;
}

std::string Remover::path_of(std::size_t frame, std::string_view name) const {
  std::string path = frame < frames_.size() ? current_.substr(0, frames_[frame].path_end) : path_;
  return name.empty() ? path : join_path(path, name);
}

RemovalReport failed_start(std::string_view path, int error) {
  RemovalReport report;
  report.start_error = error;
  report.add(OsError{std::string(path), error, {}});
  return report;
}

} // namespace

RemovalReport remove_tree(const std::string& path, const RemoveOptions& options) {
  auto start = split_start(path);
  if (!start) {
    // "/" is the root mount; "." and ".." name no entry of their own to remove.
    return failed_start(
        path, path.empty() ? ENOENT
                           : (path.find_first_not_of('/') == std::string::npos ? EBUSY : EINVAL));
  }
  const HeldFolder parent = open_folder_path(start->parent);
  if (!parent.fd.valid()) {
    return failed_start(path, parent.error);
  }
  return Remover(parent.fd.get(), std::move(start->name), path, options).run();
}

RemovalReport remove_tree_at(int parent_fd, std::string_view name, std::string_view display_path,
                             const RemoveOptions& options) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return failed_start(display_path, EINVAL);
  }
  return Remover(parent_fd, std::string(name), display_path, options).run();
}

} // namespace cindral::core
