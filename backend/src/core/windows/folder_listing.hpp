// A folder's listing read through a handle on the folder itself: one call returns many names
// with what the explore index needs of each (sizes on disk, file identity, reparse tag), so no
// entry has to be opened on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace cindral::core {

struct ListedEntry {
  std::wstring name;
  std::uint32_t attributes = 0;
  std::uint32_t reparse_tag = 0; // 0 unless attributes has FILE_ATTRIBUTE_REPARSE_POINT
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;
  std::uint64_t file_id = 0; // the file index GetFileInformationByHandle reports
  std::int64_t written = 0;  // FILETIME ticks
};

// A folder held open for listing, never through a reparse point: while it is held it can be
// neither renamed nor removed (no FILE_SHARE_DELETE), so what is listed is what was opened.
// INVALID_HANDLE_VALUE with the error in GetLastError.
HANDLE open_folder_for_listing(const std::wstring& long_path);

// Every name of the folder open at `folder` but "." and ".." into `out` (cleared first); 0, or
// the Windows error that cut the listing short (what was read before stays in `out`).
unsigned long read_folder_listing(HANDLE folder, std::vector<ListedEntry>& out);

// The place a mount-point reparse point (junction or mounted volume) leads to, from its reparse
// data: "\??\C:\folder" or "\??\Volume{GUID}\"; nothing when the data cannot be read.
std::optional<std::wstring> mount_point_target(HANDLE handle);

} // namespace cindral::core
