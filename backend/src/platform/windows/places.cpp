// Windows: the profile and Downloads known folders and the temp folders. Paths come back as
// UTF-16 and are turned into UTF-8 here, ill-formed UTF-16 becoming U+FFFD.
#include "core/windows/wide_text.hpp"
#include "platform/environment.hpp"

#include <string>
#include <utility>

// windows.h must come before the shell headers.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

namespace cindral::platform {
namespace {

std::string known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) {
    out = core::narrow(path);
  }
  CoTaskMemFree(path); // released on failure too
  return out;
}

std::string temp_folder() {
  wchar_t buffer[MAX_PATH + 2] = {};
  using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPWSTR);
  auto* kernel = GetModuleHandleW(L"kernel32.dll");
  auto get2 = reinterpret_cast<GetTempPath2>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetTempPath2W")));
  const DWORD length =
      get2 != nullptr ? get2(MAX_PATH + 1, buffer) : GetTempPathW(MAX_PATH + 1, buffer);
  return core::narrow(std::wstring_view(buffer, length));
}

std::string system_temp_folder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length > MAX_PATH) {
    return "";
  }
  return core::narrow(std::wstring_view(buffer, length)) + "\\Temp";
}

} // namespace

core::Places resolve_places() {
  core::Places places;
  places.home = known_folder(FOLDERID_Profile);
  places.downloads = known_folder(FOLDERID_Downloads);
  places.temp = temp_folder();
  places.system_temp = system_temp_folder();
  places.data_home = known_folder(FOLDERID_RoamingAppData);
  places.cache_home = known_folder(FOLDERID_LocalAppData);
  for (REFKNOWNFOLDERID id :
       {FOLDERID_Desktop, FOLDERID_Documents, FOLDERID_Downloads, FOLDERID_Music, FOLDERID_Pictures,
        FOLDERID_Videos, FOLDERID_Templates, FOLDERID_Public}) {
    std::string folder = known_folder(id);
    if (!folder.empty()) {
      places.user_dirs.push_back(std::move(folder));
    }
  }
  return places;
}

} // namespace cindral::platform
