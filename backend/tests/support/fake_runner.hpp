// Environments whose script runner answers a fixed text or failure, for the script readers' tests.
#pragma once

#include "core/env.hpp"

#include <string>

namespace cindral::test {

// Every script run answers `answer`; the last script text run is copied to `script_seen`.
core::Env env_answering(core::Result<std::string> answer, std::string* script_seen = nullptr);

} // namespace cindral::test
