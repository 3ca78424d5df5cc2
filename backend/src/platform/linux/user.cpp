// Linux: the effective user id decides ownership.
#include "platform/user.hpp"

#include <unistd.h>

namespace cindral::platform {

bool owned_by_current_user(std::uint32_t uid) {
  return uid == geteuid();
}

} // namespace cindral::platform
