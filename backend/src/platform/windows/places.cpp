// Windows: the profile, Downloads and temp folders. The known-folder lookups belong to the Windows
// port; until it lands only the temp folder is resolved.
#include "platform/environment.hpp"

#include <windows.h>

namespace cindral::platform {

core::Places resolve_places() {
  core::Places places;
  char temp[MAX_PATH + 1] = {};
  if (GetTempPathA(sizeof temp, temp) != 0) {
    places.temp = temp;
  }
  return places;
}

core::ScriptRunner script_runner(const core::Places& /*places*/) {
  return [](std::string_view /*script*/) -> core::Result<std::string> {
    return core::fail("program not found");
  };
}

} // namespace cindral::platform
