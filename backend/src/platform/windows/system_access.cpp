// Windows: the system's facts asked of PowerShell.
#include "platform/system_access.hpp"

#include "platform/windows/powershell_runner.hpp"
#include "platform/windows/script_system.hpp"

namespace cindral::platform {

core::SystemAccess system_access(const core::Places& /*places*/) {
  return script_system(run_powershell);
}

} // namespace cindral::platform
