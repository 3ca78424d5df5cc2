// Windows: the walk reports no POSIX owner; access checks happen at removal.
#include "platform/user.hpp"

namespace cindral::platform {

bool owned_by_current_user(std::uint32_t /*uid*/) {
  return true;
}

} // namespace cindral::platform
