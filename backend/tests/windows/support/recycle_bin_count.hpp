// What the shell counts in the recycle bins, for checking what a move to the bin put there.
#pragma once

#include <cstdint>

namespace cindral::test {

// The number of items in the recycle bins of every drive; -1 when the shell cannot say.
std::int64_t items_in_recycle_bin();

} // namespace cindral::test
