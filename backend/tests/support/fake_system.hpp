// Environments whose system facts are the test's plain data, for the commands that show them.
#pragma once

#include "core/env.hpp"
#include "core/system_access.hpp"

namespace cindral::test {

// A home-less environment over `system`; start from core::unavailable_system and set what the
// test needs.
core::Env env_with_system(core::SystemAccess system);

} // namespace cindral::test
