// The installed programs as the system-facts commands list them: the package programs and the
// AppImages, with what the system recorded of their use.
#pragma once

#include "core/system_access.hpp"
#include "platform/linux/desktop_apps.hpp"

#include <vector>

namespace cindral::platform {

// The programs with a name and a positive size, largest first (ties keep their order); texts
// that are not UTF-8 carry U+FFFD in place of their ill-formed bytes.
std::vector<core::InstalledProgram> listed_programs(std::vector<ProgramEntry> programs);

// The programs of these sources, listed: Debian packages, Flatpak apps, then the AppImages that
// no package owns an entry of.
std::vector<core::InstalledProgram> installed_programs(const ProgramSources& sources);

} // namespace cindral::platform
