// The units the suites size their files and date their fixtures in, and the real clock in the
// seconds the commands take: one definition each, so that files compiled together agree on them.
#pragma once

#include <chrono>
#include <cstdint>

namespace cindral::test {

constexpr std::uint64_t kMb = 1048576;
constexpr std::int64_t kDay = 86400;

// Seconds since the epoch now, as the commands read the time when no fake clock is given.
inline std::int64_t real_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

} // namespace cindral::test
