// Linux: there is no script host; each fixed script has a stand-in that prints what the script
// would print. Until a stand-in exists the runner answers a runner failure.
#include "platform/environment.hpp"

#include <string>

namespace cindral::platform {

core::ScriptRunner script_runner(const core::Places& /*places*/) {
  return [](std::string_view /*script*/) -> core::Result<std::string> {
    return core::fail("program not found");
  };
}

} // namespace cindral::platform
