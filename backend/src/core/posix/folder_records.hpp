// Folder listings as the kernel gives them: getdents64 records read straight into a buffer, with
// no DIR stream in between. The walk, the explore index and every one-folder listing read
// folders this way.
#pragma once

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <memory>
#include <unistd.h>

namespace cindral::core {

// What one getdents64 read asks for.
inline constexpr std::size_t kFolderReadSize = std::size_t{32} * 1024;

inline bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The record at `offset` of a buffer getdents64 filled.
inline const dirent64& record_at(const char* buffer, std::size_t offset) {
  return *reinterpret_cast<const dirent64*>(buffer + offset); // NOLINT
}

// Reads the folder open at `fd` from its read position to the end, calling
// `on_entry(name, d_type)` for every entry but "." and "..". Answers 0, or the errno that cut the
// listing short (what was read before it was passed on).
template <class OnEntry> int read_folder(int fd, OnEntry&& on_entry) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(kFolderReadSize);
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer.get(), kFolderReadSize);
    if (got <= 0) {
      return got < 0 ? errno : 0;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const dirent64& entry = record_at(buffer.get(), at);
      at += entry.d_reclen;
      if (!is_dot_or_dotdot(entry.d_name)) {
        on_entry(entry.d_name, entry.d_type);
      }
    }
  }
}

} // namespace cindral::core
