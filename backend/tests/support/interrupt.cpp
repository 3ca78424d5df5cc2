// Freezing the child before sending keeps the check and the signal about one moment of its run.
#include "support/interrupt.hpp"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ; // NOLINT(readability-redundant-declaration)

namespace cindral::test {

// SigBlk is a hex mask with bit N-1 for signal N, and /proc/PID/status describes the main thread.
// The result is also false when the file cannot be read, as after the process is gone.
bool sigint_blocked(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) & (1ULL << (SIGINT - 1))) != 0;
    }
  }
  return false;
}

InterruptedRun interrupt_while_running(const std::vector<std::string>& argv,
                                       const std::string& stdout_file) {
  // Copied so that posix_spawn can take non-const char pointers.
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (auto& word : words) {
    args.push_back(word.data());
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  InterruptedRun run;
  // posix_spawn does not search PATH, so argv[0] must be a path.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return run;
  }
  int status = 0;
  bool ended = false;
  // Polls without sleeping until the child either ends or is caught holding SIGINT blocked.
  while (!run.interrupted && !ended) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended && sigint_blocked(pid)) {
      kill(pid, SIGSTOP);
      waitpid(pid, &status, WUNTRACED);
      if (!WIFSTOPPED(status)) {
        ended = true; // it ended before the stop reached it
        break;
      }
      // Checked again while the child is frozen, because the mask may have changed between the
      // first look and the stop. If it has, the child resumes and polling goes on.
      run.interrupted = sigint_blocked(pid);
      if (run.interrupted) {
        // Sent while it is blocked, SIGINT stays pending and reaches the CLI when it unblocks.
        kill(pid, SIGINT);
      }
      kill(pid, SIGCONT);
    }
  }
  if (!ended) {
    // After an interrupt, status still holds the stop report; this wait replaces it with how the
    // child ended.
    waitpid(pid, &status, 0);
  }
  run.exited = WIFEXITED(status);
  run.exit_code = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

} // namespace cindral::test
