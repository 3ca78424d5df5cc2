// Building a command's environment: the folders of the current user and the real runner and clock.
#pragma once

#include "core/env.hpp"
#include "core/places.hpp"

namespace cindral::platform {

// Resolves the user's folders from the process environment and the system; never fails, an
// unknown folder is "".
core::Places resolve_places();

// The runner that stands in for the script host on this platform.
core::ScriptRunner script_runner(const core::Places& places);

// The environment for one invocation: places resolved afresh, real runner, system clock.
core::Env make_env();

} // namespace cindral::platform
