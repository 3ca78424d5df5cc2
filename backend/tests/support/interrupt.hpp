// Ctrl+C delivered to a running CLI at a moment it is known to be listening for it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace cindral::test {

struct InterruptedRun {
  bool interrupted = false; // false: the run ended before SIGINT could be sent
  bool exited = false;      // ended by exit rather than killed by a signal
  int exit_code = -1;
  int signal = 0;
};

// Whether the main thread of `pid` holds SIGINT blocked, as the CLI does while a long run is under
// way (the SigBlk mask of /proc/PID/status).
bool sigint_blocked(pid_t pid);

// Starts `argv` with stdout written to `stdout_file`, waits until its main thread blocks SIGINT
// (as the CLI does while a long run is under way), freezes it, sends SIGINT, lets it go on and
// waits for it to end.
InterruptedRun interrupt_while_running(const std::vector<std::string>& argv,
                                       const std::string& stdout_file);

} // namespace cindral::test
