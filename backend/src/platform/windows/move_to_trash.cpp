// Windows: the recycle bin through the shell's file operation, silently and with undo allowed.
#include "platform/trash.hpp"

#include <filesystem>
#include <string>

// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace cindral::platform {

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
    return core::fail("the shell reported error code " + std::to_string(result));
  }
  if (operation.fAnyOperationsAborted) {
    return core::fail("some operations were aborted");
  }
  return core::Unit{};
}

} // namespace cindral::platform
