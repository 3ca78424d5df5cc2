// Windows: the PowerShell runner that answers the system's facts.
#pragma once

#include "core/result.hpp"

#include <string>
#include <string_view>

namespace cindral::platform {

// Runs "powershell -NoProfile -NonInteractive -Command <script>" with no standard input, both
// output streams captured, no time-out. Exit code 0: the standard output; another exit code: the
// standard error as the error text; both decoded as UTF-8 with U+FFFD for ill-formed bytes and
// not trimmed. A failed start: "program not found" when PowerShell cannot be found, else the
// system's message with " (os error N)".
core::Result<std::string> run_powershell(std::string_view script);

} // namespace cindral::platform
