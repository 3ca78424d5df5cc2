// Where the user's history store lives.
#pragma once

#include "core/places.hpp"

#include <string>

namespace cindral::platform {

// Linux: <XDG_STATE_HOME, or ~/.local/state when unset or not absolute>/cindral/history.sqlite3.
// Windows: %LOCALAPPDATA%\Cindral\history.sqlite3. "" when there is no such folder.
std::string history_file_path(const core::Places& places);

} // namespace cindral::platform
