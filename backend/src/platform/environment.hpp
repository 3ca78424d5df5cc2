// Building a command's environment: the folders of the current user, the real system and clock,
// and the folders the user excluded.
#pragma once

#include "core/env.hpp"
#include "core/places.hpp"

namespace cindral::platform {

// Resolves the user's folders from the process environment and the system; never fails, an
// unknown folder is "".
core::Places resolve_places();

// The environment for one invocation: places resolved afresh, the real system, its clock, the
// settings file's place and the excluded folders it holds (read again only when it changed).
core::Env make_env();

} // namespace cindral::platform
