// Linux: the user's own temp folder is the user cache, regenerable by definition.
#include "platform/temp_exclusions.hpp"

namespace cindral::platform {

std::string user_temp_folder(const core::Places& places) {
  return places.cache_home;
}

} // namespace cindral::platform
