// What a command receives besides its arguments: the resolved folders and the two outside
// facilities a test replaces with fakes, the script runner and the clock.
#pragma once

#include "places.hpp"
#include "result.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace cindral::core {

// Runs one fixed script (Windows: PowerShell; Linux: the stand-in that prints what the script
// would print) and answers its standard output or the runner's error text.
using ScriptRunner = std::function<Result<std::string>(std::string_view script)>;
using Clock = std::function<std::chrono::system_clock::time_point()>;

struct Env {
  Places places;
  ScriptRunner run_script;
  Clock now;
};

} // namespace cindral::core
