// Where the trash keeps what was moved there, for the searches that must never offer it again as
// a finding. Nothing is opened or checked: a folder that does not exist matches nothing.
#pragma once

#include "core/places.hpp"

#include <string>
#include <vector>

namespace cindral::platform {

// Linux: the home trash and, for every drive the drive list shows, `$top/.Trash` (the users'
// `$top/.Trash/$uid` folders, ours among them) and `$top/.Trash-$uid`. Windows: the recycle bin
// folder of every fixed drive (`X:\$Recycle.Bin`).
std::vector<std::string> trash_folders(const core::Places& places);

} // namespace cindral::platform
