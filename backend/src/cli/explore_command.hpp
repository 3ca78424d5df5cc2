// `cindral-cli explore DIR ...`: builds the explore index of DIR and writes the chosen report.
#pragma once

#include "cli/interrupt_watch.hpp"

#include <span>
#include <string_view>

namespace cindral::cli {

// `args` are the words after "explore". Returns the exit status: 0 done, 1 DIR could not be
// explored or the export not written, 2 bad options, 130 stopped by SIGINT (what was found is
// still written, marked incomplete).
int run_explore(std::span<const std::string_view> args);

} // namespace cindral::cli
