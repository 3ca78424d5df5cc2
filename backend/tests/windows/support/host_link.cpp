// Host links under Wine: the Windows paths turned into the host's by Wine's own export, and the
// host's ln started as any program (Wine runs host programs it is asked to start).
#include "windows/support/host_link.hpp"

#include "core/windows/wide_text.hpp"
#include "platform/process.hpp"

#include <optional>
#include <windows.h>

namespace cindral::test {
namespace {

using UnixName = char*(__cdecl*)(const wchar_t*);

// How long ln is given to make the link: it takes milliseconds.
constexpr int kLinkTries = 200;
constexpr DWORD kLinkPause = 50;

std::optional<std::string> host_path(const std::string& path) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto to_unix = kernel == nullptr ? nullptr
                                         : reinterpret_cast<UnixName>(reinterpret_cast<void*>(
                                               GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (to_unix == nullptr) {
    return std::nullopt; // not Wine
  }
  char* name = to_unix(core::widen(path).c_str());
  if (name == nullptr) {
    return std::nullopt;
  }
  std::string text = name;
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

} // namespace

bool make_host_folder_link(const std::string& target, const std::string& link) {
  const auto host_target = host_path(target);
  const auto host_link = host_path(link);
  if (!host_target || !host_link) {
    return false;
  }
  std::wstring line =
      core::widen(platform::windows_command_line({"/bin/ln", "-s", *host_target, *host_link}));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process) == 0) {
    return false;
  }
  // Wine hands the host program over and signals its handle at once, with no usable exit code:
  // the link is judged by its coming, within a bound. Asked by name, Wine answers with the
  // target's attributes (a listing shows the reparse point).
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const std::wstring wide = core::long_path(link);
  for (int tries = 0; tries < kLinkTries; ++tries) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    Sleep(kLinkPause);
  }
  return false;
}

std::optional<std::string> through_drive_z(const std::string& path) {
  auto host = host_path(path);
  if (!host) {
    return std::nullopt;
  }
  for (char& c : *host) {
    c = c == '/' ? '\\' : c;
  }
  return "Z:" + *host;
}

} // namespace cindral::test
