// Windows: a folder is a mount point when it is the root of the volume that holds it (a drive
// root or a folder where a volume is mounted); it is known by volume serial number and file index.
#include "platform/mounts.hpp"

#include "core/windows/wide_text.hpp"

#include <string>
#include <windows.h>

namespace cindral::platform {

bool is_mount_point(const std::string& path) {
  std::wstring wide = core::widen(path);
  if (wide.empty()) {
    return false;
  }
  wchar_t volume[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(wide.c_str(), volume, MAX_PATH + 1)) {
    return false;
  }
  if (wide.back() != L'\\' && wide.back() != L'/') {
    wide.push_back(L'\\');
  }
  return CompareStringOrdinal(wide.c_str(), -1, volume, -1, TRUE) == CSTR_EQUAL;
}

std::optional<FolderId> folder_id(const std::string& path) {
  const std::wstring wide = core::widen(path);
  // FILE_FLAG_OPEN_REPARSE_POINT: a link or junction is looked at itself, never followed.
  HANDLE handle = CreateFileW(
      wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  const DWORD kind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (!known || (info.dwFileAttributes & kind) != FILE_ATTRIBUTE_DIRECTORY) {
    return std::nullopt;
  }
  const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return FolderId{info.dwVolumeSerialNumber, index};
}

} // namespace cindral::platform
