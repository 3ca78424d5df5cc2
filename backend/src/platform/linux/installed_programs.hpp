// The installed programs as the system-facts commands list them, from the package programs.
#pragma once

#include "core/system_access.hpp"
#include "platform/linux/desktop_apps.hpp"

#include <vector>

namespace cindral::platform {

// The programs with a name and a positive size, largest first (ties keep their order); texts
// that are not UTF-8 carry U+FFFD in place of their ill-formed bytes.
std::vector<core::InstalledProgram> listed_programs(std::vector<ProgramEntry> programs);

} // namespace cindral::platform
