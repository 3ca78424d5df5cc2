// The folder edge on POSIX: descriptors opened with O_NOFOLLOW|O_DIRECTORY relative to their
// parent (openat2 with RESOLVE_NO_XDEV where the kernel has it), getdents64 records read straight
// into the reader's buffer, fstatat relative to the folder.
#include "core/folder_edge.hpp"

#include "core/posix/folder_fd.hpp"
#include "core/posix/folder_records.hpp"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cindral::core {
namespace {

constexpr int kListFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The room the longest entry takes: its header and a 255-byte name with its NUL, 8-aligned.
constexpr std::size_t kLongestRecord = (offsetof(dirent64, d_name) + 256 + 7) / 8 * 8;

// Cleared the first time the kernel or a sandbox refuses openat2; devices are compared instead.
std::atomic<bool> openat2_usable{true};

FolderOpen open_result(int fd) {
  FolderOpen out;
  out.folder = FolderHandle(fd);
  out.error = fd < 0 ? errno : 0;
  return out;
}

FolderOpen open_failure(int error) {
  FolderOpen out;
  out.error = error;
  return out;
}

EntryKind kind_of_type(unsigned char type, bool& known) {
  known = type != DT_UNKNOWN;
  switch (type) {
  case DT_DIR:
    return EntryKind::Directory;
  case DT_LNK:
    return EntryKind::Symlink;
  case DT_REG:
    return EntryKind::File;
  default:
    return EntryKind::Other;
  }
}

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) {
    return EntryKind::Directory;
  }
  if (S_ISLNK(mode)) {
    return EntryKind::Symlink;
  }
  return S_ISREG(mode) ? EntryKind::File : EntryKind::Other;
}

void fill_metadata(WalkEntry& entry, const struct stat& st) {
  entry.kind = kind_of_mode(st.st_mode);
  entry.size = static_cast<std::uint64_t>(st.st_size);
  entry.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
  entry.modified = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  entry.accessed = {st.st_atim.tv_sec, st.st_atim.tv_nsec};
  entry.device = st.st_dev;
  entry.inode = st.st_ino;
  entry.links = st.st_nlink;
  entry.uid = st.st_uid;
}

// Why `name` could not be opened as a folder without following it: ELOOP for a link (the kernel
// says ENOTDIR when O_DIRECTORY meets one), else ENOTDIR.
int link_or_not_folder(const FolderHandle& parent, const char* name) {
  struct stat st {};
  return ::fstatat(parent.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
             ? ELOOP
             : ENOTDIR;
}

int stat_flags(bool follow) {
  return AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

} // namespace

FolderOpen open_folder(const std::string& path) {
  return open_result(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FolderOpen open_folder_trusting_own_links(std::string_view path) {
  HeldFolder held = open_folder_path(path);
  FolderOpen out;
  out.folder = std::move(held.fd);
  out.error = held.error;
  return out;
}

FolderOpen open_child_folder(const FolderHandle& parent, const char* name, std::uint64_t device) {
  if (device != kAnyDevice && openat2_usable.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(kListFlags);
    how.resolve = RESOLVE_NO_XDEV; // refuses a mount point, a bind mount of the same device too
    const long fd = ::syscall(SYS_openat2, parent.get(), name, &how, sizeof how);
    if (fd < 0 && errno == ENOTDIR) {
      return open_failure(link_or_not_folder(parent, name));
    }
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
      return open_result(static_cast<int>(fd));
    }
    openat2_usable.store(false, std::memory_order_relaxed);
  }
  FolderOpen child = open_result(::openat(parent.get(), name, kListFlags));
  if (child.error == ENOTDIR) {
    return open_failure(link_or_not_folder(parent, name));
  }
  if (child.error != 0 || device == kAnyDevice) {
    return child;
  }
  struct stat st {};
  if (::fstat(child.folder.get(), &st) != 0) {
    return open_failure(errno);
  }
  return static_cast<std::uint64_t>(st.st_dev) == device ? std::move(child) : open_failure(EXDEV);
}

FolderOpen open_parent_folder(const FolderHandle& child) {
  return open_result(::openat(child.get(), "..", kListFlags));
}

int folder_identity(const FolderHandle& folder, FolderIdentity& out) {
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0) {
    return errno;
  }
  out = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return 0;
}

int look_at_child(const FolderHandle& parent, const char* name, bool follow, WalkEntry& out) {
  struct stat st {};
  if (::fstatat(parent.get(), name, &st, stat_flags(follow)) != 0) {
    return errno;
  }
  fill_metadata(out, st);
  return 0;
}

int look_at_path(const std::string& path, bool follow, WalkEntry& out) {
  struct stat st {};
  if (::fstatat(AT_FDCWD, path.c_str(), &st, stat_flags(follow)) != 0) {
    return errno;
  }
  fill_metadata(out, st);
  return 0;
}

int look_at_folder(const FolderHandle& folder, WalkEntry& out) {
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0) {
    return errno;
  }
  fill_metadata(out, st);
  return 0;
}

bool FolderReader::next(const FolderHandle& folder, FolderEntry& out) {
  while (!take(out)) {
    if (!fill(folder)) {
      return false;
    }
  }
  return true;
}

// The next record read but "." and ".."; false when the buffer holds no more.
bool FolderReader::take(FolderEntry& out) {
  while (pos_ < end_) {
    const dirent64& record = record_at(buffer_.data(), pos_);
    pos_ += record.d_reclen;
    if (!is_dot_or_dotdot(record.d_name)) {
      out.name = record.d_name;
      out.kind = kind_of_type(record.d_type, out.kind_known);
      out.identity = record.d_ino;
      return true;
    }
  }
  return false;
}

// One more batch from the folder; false at its end or on an error (kept for take_error).
bool FolderReader::fill(const FolderHandle& folder) {
  if (eof_ || !folder.valid()) {
    return false;
  }
  if (buffer_.size() < kFolderReadSize) {
    buffer_.resize(kFolderReadSize);
  }
  const ssize_t got = ::getdents64(folder.get(), buffer_.data(), kFolderReadSize);
  if (got <= 0) {
    error_ = got < 0 ? errno : 0;
    eof_ = true;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  eof_ = end_at_short_read_ && kFolderReadSize - end_ >= kLongestRecord;
  return true;
}

int FolderReader::read_rest(const FolderHandle& folder) {
  if (pos_ > 0) {
    // Records keep their 8-byte alignment: every record length is a multiple of 8.
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  int error = 0;
  while (!eof_ && folder.valid()) {
    buffer_.resize(end_ + kFolderReadSize);
    const ssize_t got = ::getdents64(folder.get(), buffer_.data() + end_, kFolderReadSize);
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      eof_ = true;
    } else {
      end_ += static_cast<std::size_t>(got);
    }
  }
  eof_ = true;
  return error;
}

std::size_t FolderReader::batch_bytes() {
  return kFolderReadSize;
}

} // namespace cindral::core
