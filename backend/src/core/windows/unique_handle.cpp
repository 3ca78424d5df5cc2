// Closing an owned Windows handle.
#include "core/windows/unique_handle.hpp"

#include <windows.h>

namespace cindral::core {

void UniqueHandle::reset(Native handle) {
  if (handle_ != nullptr) {
    CloseHandle(handle_);
  }
  handle_ = handle == invalid_value() ? nullptr : handle;
}

} // namespace cindral::core
