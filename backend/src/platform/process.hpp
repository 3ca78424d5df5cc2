// Starting programs that live on by themselves (uninstallers, the file manager), and the
// Windows command-line quoting they are started with there.
#pragma once

#include "core/result.hpp"

#include <string>
#include <vector>

namespace cindral::platform {

// Starts argv[0] (searched on PATH when it has no '/') with `argv`, in its own session, and does
// not wait for it; it is reaped by the system, never left a zombie. Fails with the system's
// reason only when the program cannot be started.
core::Status start_detached(const std::vector<std::string>& argv);

// The program and arguments that run `command_line` through the system's command interpreter,
// detached from it: Windows `cmd /C start "" /B cmd /C <text>`, elsewhere `/bin/sh -c <text>`.
// The text stays one argument, never spliced into another command.
inline std::vector<std::string> interpreter_argv(const std::string& command_line) {
#ifdef _WIN32
  return {"cmd", "/C", "start", "", "/B", "cmd", "/C", command_line};
#else
  return {"/bin/sh", "-c", command_line};
#endif
}

// The command line Windows programs parse back into `args` (CommandLineToArgvW and the C
// runtime): arguments joined by one blank; an empty one, or one holding a blank or a tab, is
// quoted; a double quote is preceded by a backslash; backslashes directly before a double quote
// or before the closing quote are doubled; everything else is copied unchanged.
inline std::string windows_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& arg : args) {
    if (!line.empty()) {
      line.push_back(' ');
    }
    const bool quoted = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    if (quoted) {
      line.push_back('"');
    }
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line.push_back(c);
    }
    line.append(quoted ? backslashes * 2 : backslashes, '\\');
    if (quoted) {
      line.push_back('"');
    }
  }
  return line;
}

} // namespace cindral::platform
