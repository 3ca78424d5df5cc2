// Building a command's environment: the folders of the current user, the real runner and clock,
// and the folders the user excluded.
#pragma once

#include "core/env.hpp"
#include "core/places.hpp"

namespace cindral::platform {

// Resolves the user's folders from the process environment and the system; never fails, an
// unknown folder is "".
core::Places resolve_places();

// The runner that stands in for the script host on this platform.
core::ScriptRunner script_runner(const core::Places& places);

// The environment for one invocation: places resolved afresh, real runner, system clock, the
// settings file's place and the excluded folders it holds (read again only when it changed).
core::Env make_env();

} // namespace cindral::platform
