// A failure of the system on one path, kept as its error number so callers can decide on it, and
// turned into the text the page and the CLI show only where it is reported.
#pragma once

#include <string>
#include <string_view>

namespace cindral::core {

struct OsError {
  std::string path;
  int code = 0;       // the errno (on Windows, the errno the system error maps to)
  std::string detail; // what happened, where the system's message would not say it; else empty

  // "path: detail" when there is a detail, else "path: <system message> (os error N)".
  std::string message() const;
  bool operator==(const OsError&) const = default;
};

// The error text of the reports: path, ": ", the system's message, " (os error N)".
std::string os_error_text(std::string_view path, int error_number);
// The reason alone: the system's message, " (os error N)".
std::string os_error_reason(int error_number);

} // namespace cindral::core
