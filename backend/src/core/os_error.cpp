// The texts of system failures, the same on every platform.
#include "core/os_error.hpp"

#include <cstring>

namespace cindral::core {

std::string OsError::message() const {
  return detail.empty() ? os_error_text(path, code) : path + ": " + detail;
}

std::string os_error_text(std::string_view path, int error_number) {
  std::string text(path);
  return text.append(": ").append(os_error_reason(error_number));
}

std::string os_error_reason(int error_number) {
  std::string text = std::strerror(error_number);
  return text.append(" (os error ").append(std::to_string(error_number)).append(")");
}

} // namespace cindral::core
