// Sizes as the reports print them: decimal units (1 KB = 1000 B), one decimal above bytes.
#pragma once

#include <cstdint>
#include <string>

namespace cindral::cli {

std::string human_size(std::uint64_t bytes);

} // namespace cindral::cli
