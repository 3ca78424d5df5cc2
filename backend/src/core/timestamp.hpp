// The timestamp text of records that carry a file time: UTC, "%Y-%m-%dT%H:%M:%S", 19 characters,
// whole seconds; the empty text for any time before 1970-01-01T00:00:00.
#pragma once

#include <cstdint>
#include <string>

namespace cindral::core {

// A file time as POSIX gives it: seconds since 1970 plus a fraction in [0, 1e9) nanoseconds, so
// one tick before 1970 is {-1, 999999900}.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
};

std::string timestamp_text(FileTime time);

// Windows counts 100-ns units from 1601-01-01; kept here so both platforms share one formatter.
std::string timestamp_text_from_filetime(std::uint64_t units_since_1601);

// Whole seconds since 1970 of a file time, with times before 1970 counted as 0.
std::int64_t unix_seconds_clamped(FileTime time);

} // namespace cindral::core
