// Content reads on POSIX: pread at the offsets asked, no memory mapping, so a file that shrinks
// under us is a short read to report rather than a SIGBUS. A file read from start to end is
// announced to the kernel (posix_fadvise) so its read-ahead streams it.
#include "core/content_read.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::core {
namespace {

constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

} // namespace

bool read_state(const ContentHandle& file, FileState& state) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) {
    return false;
  }
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = static_cast<std::uint64_t>(st.st_size);
  state.modified = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  state.changed = {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  state.regular = S_ISREG(st.st_mode);
  return true;
}

OpenedFile open_content(const std::string& path, ContentUse use) {
  OpenedFile file;
  // O_NOATIME is granted only to the file's owner (or root); anyone else reads without it.
  int fd = ::open(path.c_str(), kReadFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) {
    fd = ::open(path.c_str(), kReadFlags);
  }
  if (fd < 0) {
    file.error = errno;
    return file;
  }
  file.handle.reset(fd);
  if (!read_state(file.handle, file.state)) {
    file.error = errno;
    file.handle.reset();
    return file;
  }
  if (use != ContentUse::Blocks && file.state.regular) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return file;
}

int read_at(const ContentHandle& file, std::uint64_t offset, std::span<unsigned char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(file.get(), out.data() + done, out.size() - done,
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return errno;
    }
    if (got == 0) {
      return EIO;
    }
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

} // namespace cindral::core
