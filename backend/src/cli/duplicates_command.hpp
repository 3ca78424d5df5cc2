// `cindral-cli duplicates DIR ...`: verifies the duplicate files below DIR and writes the groups.
#pragma once

#include <span>
#include <string_view>

namespace cindral::cli {

inline constexpr int kExitNoDuplicates = 1;
inline constexpr int kExitCannotRead = 3;

// `args` are the words after "duplicates". Returns the exit status: 0 groups found, 1 none, 2 bad
// options, 3 DIR could not be read or the report not written, 130 stopped by SIGINT (the groups
// verified before the stop are still written, marked incomplete).
int run_duplicates(std::span<const std::string_view> args);

} // namespace cindral::cli
