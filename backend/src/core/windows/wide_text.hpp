// Path texts at the Windows API edge: UTF-8 ⇄ UTF-16, the extended-length form that lifts the
// MAX_PATH limit, and Windows error codes as the errno values the reports carry.
#pragma once

#include <string>
#include <string_view>

namespace cindral::core {

// UTF-16 of UTF-8 text; ill-formed bytes become U+FFFD.
std::wstring widen(std::string_view text);

// UTF-8 of UTF-16 text; ill-formed UTF-16 (lone surrogates) becomes U+FFFD.
std::string narrow(std::wstring_view text);

// `path` as the API takes it without the MAX_PATH limit: made absolute (from the current folder)
// with "." and ".." resolved and '/' turned into '\', then prefixed "\\?\" (a drive path) or
// "\\?\UNC\" (a share); the prefixed form takes every name literally, so it is made only here.
// A path already in that form is kept as it is; "" stays "".
std::wstring long_path(std::string_view path);

// The errno value that stands for a Windows error code in the reports (EIO when none fits).
int errno_of(unsigned long windows_error);

} // namespace cindral::core
