// Linux: there is no script host. The runner recognises each fixed script by its exact text and
// answers what that script would print, computed by its stand-in, or a runner failure; any other
// text fails as it would on a machine without the script host.
#include "commands/scripts.hpp"
#include "platform/environment.hpp"
#include "platform/linux/drive_table.hpp"

#include <string>

namespace cindral::platform {
namespace {

core::Result<std::string> print_drives() {
  auto drives = local_drives();
  if (!drives) {
    return drives.error();
  }
  return drive_table_json(drives.value());
}

} // namespace

core::ScriptRunner script_runner(const core::Places& /*places*/) {
  return [](std::string_view script) -> core::Result<std::string> {
    namespace scripts = cmd::scripts;
    if (script == scripts::kDrives) {
      return print_drives();
    }
    return core::fail("program not found");
  };
}

} // namespace cindral::platform
