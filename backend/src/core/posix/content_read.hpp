// Reading file contents for the duplicate verification: files opened without following a link
// and checked to be the regular file the walk saw, read sequentially through a caller's buffer,
// hashed with XXH3-128 or compared byte for byte.
#pragma once

#include "core/posix/unique_fd.hpp"
#include "core/timestamp.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace cindral::core {

// Large enough that the kernel's read-ahead keeps a sequential read streaming; one per reading
// thread, so it is most of what the job holds above the candidates themselves.
inline constexpr std::size_t kContentBufferSize = std::size_t{256} * 1024;
inline constexpr std::uint64_t kEdgeBlock = 4096;

// What identifies one state of a file: a write changes the size or the times, a replacement
// the device or inode.
struct FileState {
  std::uint64_t device = 0, inode = 0, size = 0;
  FileTime modified, changed;
  bool regular = false;
};

bool same_content_state(const FileState& a, const FileState& b);

struct OpenedFile {
  UniqueFd fd;
  FileState state;
  int error = 0; // errno when it could not be opened or examined; ELOOP for a link
};

// Opens `path` read-only without following a final link and without waiting on a FIFO; the
// access time is left alone where the process may ask that.
OpenedFile open_content(const std::string& path);

// The file's state now; false with errno set when it cannot be examined.
bool read_state(int fd, FileState& state);

struct Hash128 {
  std::uint64_t low = 0, high = 0;
  friend bool operator==(const Hash128&, const Hash128&) = default;
  friend bool operator<(const Hash128& a, const Hash128& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  }
};

// Reads exactly `out.size()` bytes at `offset`; false on a read error or a short file.
bool read_at(int fd, std::uint64_t offset, std::span<unsigned char> out);

// The hash of the first and last kEdgeBlock bytes of a file of `size` bytes (the whole file
// when it is no longer than two blocks); false on a read error. `buffer` holds 2 blocks.
bool hash_edges(int fd, std::uint64_t size, std::span<unsigned char> buffer, Hash128& hash);

// Called after each buffer with the bytes just read; false stops the read.
using ReadTick = std::function<bool(std::uint64_t bytes)>;

enum class ReadOutcome { Done, Failed, Stopped };

// The hash of the first `size` bytes of the file, read from the start sequentially.
ReadOutcome hash_content(int fd, std::uint64_t size, std::span<unsigned char> buffer,
                         const ReadTick& tick, Hash128& hash);

enum class Comparison { Same, Differ, Failed };

// Compares the first `size` bytes of two files buffer by buffer; `a_buffer` and `b_buffer` are
// of equal length.
Comparison compare_content(int a_fd, int b_fd, std::uint64_t size,
                           std::span<unsigned char> a_buffer, std::span<unsigned char> b_buffer);

} // namespace cindral::core
