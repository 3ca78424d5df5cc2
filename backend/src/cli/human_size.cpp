/*
 * Scales the count down by 1000 per step until it is below 1000 or has reached PB, then formats it
 * with that unit.
 */
#include "cli/human_size.hpp"

#include <cstdio>
#include <iterator>

namespace cindral::cli {

std::string human_size(std::uint64_t bytes) {
  const char* units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  auto value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1000.0 && unit + 1 < std::size(units)) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  // 1,500,000 bytes prints "1.5 MB", while 999 prints "999 B".
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}

} // namespace cindral::cli
