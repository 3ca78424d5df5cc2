// Moving one item to the trash: the freedesktop.org trash on Linux, the recycle bin on Windows.
#pragma once

#include "core/places.hpp"
#include "core/result.hpp"

#include <string>

namespace cindral::platform {

// Moves `path` (relative paths are taken from the current folder; a link is moved as a link)
// to the trash of its own volume, silently and restorably. On failure answers the reason,
// without the path, and the item is where it was: it is never copied to another volume.
core::Status move_to_trash(const std::string& path, const core::Places& places);

} // namespace cindral::platform
