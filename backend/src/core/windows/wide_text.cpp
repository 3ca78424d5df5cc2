// Conversions through MultiByteToWideChar / WideCharToMultiByte with the replacing defaults.
#include "core/windows/wide_text.hpp"

#include <cerrno>
#include <windows.h>

namespace cindral::core {

// Sizes the output with a first call given no buffer, then converts into it; the length is passed
// explicitly, so no terminating NUL is counted or stored.
std::wstring widen(std::string_view text) {
  // Zero-length input makes the API fail, so it is answered here.
  if (text.empty()) {
    return {};
  }
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // A failed sizing call yields size 0 and so an empty result, the same as for empty input.
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  }
  return wide;
}

// Mirrors widen: the same two-call sizing, empty case and failure case.
std::string narrow(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  }
  return out;
}

std::wstring long_path(std::string_view path) {
  std::wstring wide = widen(path);
  if (wide.empty() || wide.starts_with(LR"(\\?\)")) {
    return wide;
  }
  // With no buffer GetFullPathNameW returns the size including the NUL; the second call returns
  // the length without it, so success needs length < size, e.g. "C:\work\a.txt" gives size 14,
  // then length 13. Otherwise the unprefixed text is returned.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) {
    return wide;
  }
  full.resize(length);
  if (full.starts_with(LR"(\\.\)")) {
    return full; // a device path: no prefix applies
  }
  if (full.starts_with(LR"(\\)")) {
    // A share "\\srv\share\x" loses its two leading backslashes and becomes "\\?\UNC\srv\share\x".
    return LR"(\\?\UNC\)" + full.substr(2);
  }
  return LR"(\\?\)" + full;
}

// Any code not listed below maps to EIO.
int errno_of(unsigned long windows_error) {
  switch (windows_error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
    return ENOENT;
  case ERROR_ACCESS_DENIED:
  case ERROR_PRIVILEGE_NOT_HELD:
  case ERROR_WRITE_PROTECT:
    return EACCES;
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
  case ERROR_BUSY:
    return EBUSY;
  case ERROR_DIR_NOT_EMPTY:
    return ENOTEMPTY;
  case ERROR_DIRECTORY:
    return ENOTDIR;
  case ERROR_INVALID_NAME:
  case ERROR_INVALID_PARAMETER:
  case ERROR_BAD_PATHNAME:
    return EINVAL;
  case ERROR_FILENAME_EXCED_RANGE:
    return ENAMETOOLONG;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
    return ENOMEM;
  case ERROR_CANT_RESOLVE_FILENAME:
    return ELOOP;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  case ERROR_NOT_SUPPORTED:
  case ERROR_INVALID_FUNCTION:
    return ENOSYS;
  default:
    return EIO;
  }
}

} // namespace cindral::core
