// Who the program runs as, for rules that only touch what the user owns.
#pragma once

#include <cstdint>

namespace cindral::platform {

// Whether an entry whose owner is `uid` (as the walk reports it) belongs to the user the program
// runs as. Always true where files carry no POSIX owner (Windows).
bool owned_by_current_user(std::uint32_t uid);

} // namespace cindral::platform
