// Windows: the recycle bin through the shell's file operation, silently and with undo allowed.
#include "core/os_error.hpp"
#include "core/windows/wide_text.hpp"
#include "platform/trash.hpp"

#include <filesystem>
#include <string>

// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace cindral::platform {
namespace {

// The shell answers some failures with codes of its own from before Win32 (0x71-0x88, 0xB7,
// 0x402, 0x10000 and up); every other code it returns is a system error code.
bool is_system_error(int code) {
  return !(code >= 0x71 && code <= 0x88) && code != 0xB7 && code != 0x402 && code < 0x10000;
}

// The shell's code in the words of every other failure: the system's message and its number.
std::string shell_failure(int code) {
  if (is_system_error(code)) {
    return core::os_error_reason(core::errno_of(static_cast<unsigned long>(code)));
  }
  return "the shell reported error code " + std::to_string(code);
}

} // namespace

core::Status move_to_trash(const std::string& path, const core::Places& /*places*/) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(std::filesystem::u8path(path), error);
  if (error) {
    return core::fail("cannot resolve the parent folder: " + error.message());
  }
  const auto parent = std::filesystem::canonical(absolute.parent_path(), error);
  if (error) {
    return core::fail("cannot resolve the parent folder: " + error.message());
  }
  // The shell wants a list of paths ended by an empty one.
  std::wstring from = (parent / absolute.filename()).wstring();
  from.append(2, L'\0');
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  const int result = SHFileOperationW(&operation);
  if (result != 0) {
    return core::fail(shell_failure(result));
  }
  if (operation.fAnyOperationsAborted) {
    return core::fail("some operations were aborted");
  }
  return core::Unit{};
}

} // namespace cindral::platform
