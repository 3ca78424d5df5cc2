// Conversions through MultiByteToWideChar / WideCharToMultiByte with the replacing defaults.
#include "platform/windows/wide_text.hpp"

#include <windows.h>

namespace cindral::platform {

std::wstring widen(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  // Asks first with a null buffer for the length in UTF-16 units; a result of zero means the
  // conversion failed, and an empty string comes back rather than a partial one.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  }
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  // The same two passes as widen: the byte length first, then the conversion into a string of
  // exactly that size, which is empty when the length call fails.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  }
  return out;
}

} // namespace cindral::platform
