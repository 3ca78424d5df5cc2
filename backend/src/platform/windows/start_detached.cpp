// Windows: a program started with CreateProcessW from the quoted command line; its handles are
// released at once and it is never waited for.
#include "core/windows/wide_text.hpp"
#include "platform/process.hpp"

#include <string>
#include <windows.h>

namespace cindral::platform {
namespace {

std::string system_message(DWORD code) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? std::string(buffer, length) : "Unknown error";
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text + " (os error " + std::to_string(code) + ")";
}

} // namespace

core::Status start_detached(const std::vector<std::string>& argv) {
  std::wstring line = core::widen(windows_command_line(argv));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return core::fail(system_message(GetLastError()));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return core::Unit{};
}

} // namespace cindral::platform
