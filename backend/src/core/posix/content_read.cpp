// Content reads go through pread at increasing offsets with one large buffer: sequential for the
// kernel's read-ahead (asked for with posix_fadvise), no memory mapping, so a file that shrinks
// under us is a short read to report rather than a SIGBUS.
#include "core/posix/content_read.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace cindral::core {
namespace {

constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

struct StateFree {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};
using HashState = std::unique_ptr<XXH3_state_t, StateFree>;

HashState new_hash_state() {
  HashState state(XXH3_createState());
  if (state) {
    XXH3_128bits_reset(state.get());
  }
  return state;
}

Hash128 digest(XXH3_state_t* state) {
  const XXH128_hash_t value = XXH3_128bits_digest(state);
  return Hash128{value.low64, value.high64};
}

bool same_time(FileTime a, FileTime b) {
  return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

} // namespace

bool same_content_state(const FileState& a, const FileState& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.regular == b.regular &&
         same_time(a.modified, b.modified) && same_time(a.changed, b.changed);
}

bool read_state(int fd, FileState& state) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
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

OpenedFile open_content(const std::string& path) {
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
  file.fd.reset(fd);
  if (!read_state(fd, file.state)) {
    file.error = errno;
    file.fd.reset();
  }
  return file;
}

bool read_at(int fd, std::uint64_t offset, std::span<unsigned char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool hash_edges(int fd, std::uint64_t size, std::span<unsigned char> buffer, Hash128& hash) {
  const HashState state = new_hash_state();
  if (!state || buffer.size() < 2 * kEdgeBlock) {
    return false;
  }
  if (size <= 2 * kEdgeBlock) {
    const auto whole = buffer.first(static_cast<std::size_t>(size));
    if (!read_at(fd, 0, whole)) {
      return false;
    }
    XXH3_128bits_update(state.get(), whole.data(), whole.size());
  } else {
    const auto first = buffer.first(kEdgeBlock);
    const auto last = buffer.subspan(kEdgeBlock, kEdgeBlock);
    if (!read_at(fd, 0, first) || !read_at(fd, size - kEdgeBlock, last)) {
      return false;
    }
    XXH3_128bits_update(state.get(), buffer.data(), 2 * kEdgeBlock);
  }
  hash = digest(state.get());
  return true;
}

ReadOutcome hash_content(int fd, std::uint64_t size, std::span<unsigned char> buffer,
                         const ReadTick& tick, Hash128& hash) {
  const HashState state = new_hash_state();
  if (!state || buffer.empty()) {
    return ReadOutcome::Failed;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  for (std::uint64_t offset = 0; offset < size;) {
    const auto chunk = buffer.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset)));
    if (!read_at(fd, offset, chunk)) {
      return ReadOutcome::Failed;
    }
    XXH3_128bits_update(state.get(), chunk.data(), chunk.size());
    offset += chunk.size();
    if (tick && !tick(chunk.size())) {
      return ReadOutcome::Stopped;
    }
  }
  hash = digest(state.get());
  return ReadOutcome::Done;
}

Comparison compare_content(int a_fd, int b_fd, std::uint64_t size,
                           std::span<unsigned char> a_buffer, std::span<unsigned char> b_buffer) {
  const std::size_t length = std::min(a_buffer.size(), b_buffer.size());
  if (length == 0) {
    return Comparison::Failed;
  }
  ::posix_fadvise(a_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  ::posix_fadvise(b_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  for (std::uint64_t offset = 0; offset < size;) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset));
    if (!read_at(a_fd, offset, a_buffer.first(step)) ||
        !read_at(b_fd, offset, b_buffer.first(step))) {
      return Comparison::Failed;
    }
    if (std::memcmp(a_buffer.data(), b_buffer.data(), step) != 0) {
      return Comparison::Differ;
    }
    offset += step;
  }
  return Comparison::Same;
}

} // namespace cindral::core
