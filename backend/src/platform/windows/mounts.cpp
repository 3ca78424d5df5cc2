// Windows: a folder is a mount point when it is the root of the volume that holds it (a drive
// root or a folder where a volume is mounted).
#include "platform/mounts.hpp"

#include "platform/windows/wide_text.hpp"

#include <string>
#include <windows.h>

namespace cindral::platform {

bool is_mount_point(const std::string& path) {
  std::wstring wide = widen(path);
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

} // namespace cindral::platform
