// What the walk and the removal engine read of one entry on Windows, from a directory listing or
// from a handle, and the rule both share: which reparse points stand for another name.
#pragma once

#include "core/timestamp.hpp"
#include "core/walk.hpp"

#include <cstdint>
#include <string>
#include <windows.h>

namespace cindral::core {

// FILETIME counts 100 ns from 1601; FileTime counts from 1970.
FileTime file_time_of(std::int64_t windows_time);
inline FileTime file_time_of(const FILETIME& time) {
  return file_time_of(
      static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime));
}

// A reparse point that names another place (a symbolic link, a junction, a mounted folder) is a
// link to the walk and the removal engine: reported, removed as itself, never entered. Tag 0 is
// one too: no real reparse point has it, and Wine gives it to the host's symbolic links. Other
// tags (cloud placeholders, deduplicated files) mark the entry itself, which is what it says.
inline bool is_link(std::uint32_t attributes, std::uint32_t reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag));
}

inline EntryKind kind_of(std::uint32_t attributes, std::uint32_t reparse_tag) {
  if (is_link(attributes, reparse_tag)) {
    return EntryKind::Symlink;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EntryKind::Directory;
  }
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::Other : EntryKind::File;
}

// Whether a mount point's target (its reparse data's substitute name) is a volume rather than a
// folder: "\??\Volume{GUID}\" for a mounted volume, "\??\C:\folder" for a junction.
bool is_volume_target(std::wstring_view substitute_name);

// The entry's own metadata through an open handle: kind, size, times and identity (volume
// serial number, file index, number of names). False with the Windows error in GetLastError.
bool fill_from_handle(HANDLE handle, WalkEntry& entry);

// Opens `long_path` (see long_path()) for reading its attributes, following it only when asked.
HANDLE open_for_metadata(const std::wstring& long_path, bool follow);

} // namespace cindral::core
