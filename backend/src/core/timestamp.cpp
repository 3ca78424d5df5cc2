// Timestamp formatting on the proleptic Gregorian calendar, independent of the C library's
// time-zone state (gmtime is not thread-safe and its range is platform-dependent).
#include "timestamp.hpp"

#include <chrono>
#include <cstdio>

namespace cindral::core {
namespace {

// 11644473600 seconds between 1601-01-01 and 1970-01-01, times 10^7 units per second.
constexpr std::uint64_t kUnitsAt1970 = 116444736000000000ULL;
constexpr std::uint64_t kUnitsPerSecond = 10000000ULL;

std::string format_utc(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds at{std::chrono::seconds{seconds}};
  // floor rounds toward earlier days, so the time of day left in `at - day` is always within [0,
  // 24h).
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

} // namespace

std::string timestamp_text(FileTime time) {
  // Any negative second gives "", including one tick before 1970, {-1, 999999900}; 0 gives
  // "1970-01-01T00:00:00".
  if (time.seconds < 0) {
    return "";
  }
  return format_utc(time.seconds);
}

std::string timestamp_text_from_filetime(std::uint64_t units_since_1601) {
  if (units_since_1601 < kUnitsAt1970) {
    return "";
  }
  // Integer division drops the fraction: kUnitsAt1970 + 15000000 is 1.5 seconds and formats as
  // "1970-01-01T00:00:01".
  return format_utc(static_cast<std::int64_t>((units_since_1601 - kUnitsAt1970) / kUnitsPerSecond));
}

std::int64_t unix_seconds_clamped(FileTime time) {
  return time.seconds < 0 ? 0 : time.seconds;
}

} // namespace cindral::core
