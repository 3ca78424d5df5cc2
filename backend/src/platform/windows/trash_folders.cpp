// Windows: the recycle bin's folder at the root of every fixed drive; each user's items sit in a
// folder of their own below it.
#include "platform/trash_folders.hpp"

#include <windows.h>

namespace cindral::platform {

std::vector<std::string> trash_folders(const core::Places& /*places*/) {
  std::vector<std::string> folders;
  const DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', L'\0'};
    if ((drives & (DWORD{1} << i)) != 0 && GetDriveTypeW(root) == DRIVE_FIXED) {
      folders.push_back(std::string{letter} + ":\\$Recycle.Bin");
    }
  }
  return folders;
}

} // namespace cindral::platform
