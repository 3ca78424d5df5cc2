// The shell's own count (SHQueryRecycleBinW over every drive).
#include "windows/support/recycle_bin_count.hpp"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace cindral::test {

std::int64_t items_in_recycle_bin() {
  SHQUERYRBINFO info{};
  info.cbSize = sizeof info;
  return SUCCEEDED(SHQueryRecycleBinW(nullptr, &info)) ? info.i64NumItems : -1;
}

} // namespace cindral::test
