// Whether a folder is the root of a mounted file system, so that removal can refuse it.
#pragma once

#include <string>

namespace cindral::platform {

// True when `path` itself (not followed if it is a link) is where a file system is mounted: the
// root of a volume, a bind mount, or a folder on another device than its parent. False for
// anything that cannot be looked at.
bool is_mount_point(const std::string& path);

} // namespace cindral::platform
