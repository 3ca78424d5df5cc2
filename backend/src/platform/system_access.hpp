// The system's facts for the commands that show them: drives, trash and installed programs, read
// from this machine.
#pragma once

#include "core/places.hpp"
#include "core/system_access.hpp"

namespace cindral::platform {

// Linux reads the mount table, the freedesktop.org trash folders of `places` and the installed
// packages; Windows runs its fixed scripts (platform/windows/scripts.hpp).
core::SystemAccess system_access(const core::Places& places);

} // namespace cindral::platform
