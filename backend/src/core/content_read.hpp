// What the duplicate verification asks of the system to read a file's contents: open it by path
// without following a link, say what state it is in (identity, size, times), read blocks of it at
// given offsets. Bodies in core/posix/content_read.cpp and core/windows/content_read.cpp; the
// hints each system takes (read-ahead, access times, sharing) stay there.
#pragma once

#include "core/timestamp.hpp"

#include <cstdint>
#include <span>
#include <string>

#ifdef _WIN32
#include "core/windows/unique_handle.hpp"
#else
#include "core/posix/unique_fd.hpp"
#endif

namespace cindral::core {

#ifdef _WIN32
using ContentHandle = UniqueHandle;
#else
using ContentHandle = UniqueFd;
#endif

// Large enough that the system's read-ahead keeps a sequential read streaming; one per reading
// thread, so it is most of what the job holds above the candidates themselves.
inline constexpr std::size_t kContentBufferSize = std::size_t{256} * 1024;

// What identifies one state of a file: a write changes the size or the times, a replacement
// the device or inode (on Windows the volume serial number and the file index).
struct FileState {
  std::uint64_t device = 0, inode = 0, size = 0;
  FileTime modified, changed;
  bool regular = false;
};

inline bool same_content_state(const FileState& a, const FileState& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.regular == b.regular &&
         a.modified.seconds == b.modified.seconds &&
         a.modified.nanoseconds == b.modified.nanoseconds &&
         a.changed.seconds == b.changed.seconds && a.changed.nanoseconds == b.changed.nanoseconds;
}

// How an opened file is going to be read.
enum class ContentUse {
  Blocks,    // a few blocks here and there
  Stream,    // once from start to end
  LastCheck, // once from start to end, right before a copy goes: where the system can, nobody
             // may write to it meanwhile
};

struct OpenedFile {
  ContentHandle handle; // not valid when it could not be opened or examined
  FileState state;      // as it was opened
  int error = 0;        // the errno when not opened; ELOOP for a link
};

// Opens `path` for reading without following a link (a link fails with ELOOP), without waiting
// on a device, without touching its access time where the system lets us ask.
OpenedFile open_content(const std::string& path, ContentUse use);

// The opened file's state now; false when it cannot be examined.
bool read_state(const ContentHandle& file, FileState& state);

// Fills `out` with the file's bytes from `offset`: 0, or the errno of the read that failed (EIO
// when the file ends first).
int read_at(const ContentHandle& file, std::uint64_t offset, std::span<unsigned char> out);

} // namespace cindral::core
