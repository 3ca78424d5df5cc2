// Linux: starting a detached program by a double fork, so the system reaps it, with a
// close-on-exec pipe that carries back the errno of a failed exec.
#include "core/remove_tree.hpp"
#include "platform/process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

[[noreturn]] void exec_in_new_session(char* const* argv, int report_fd) {
  setsid();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvp(argv[0], argv);
  const int error = errno;
  [[maybe_unused]] auto written = write(report_fd, &error, sizeof error);
  _exit(127);
}

} // namespace

core::Status start_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) {
    return core::fail(core::os_error_reason(ENOENT));
  }
  // Everything the children need is built before fork: only async-signal-safe calls follow.
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  pointers.reserve(args.size() + 1);
  for (auto& arg : args) {
    pointers.push_back(arg.data());
  }
  pointers.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    return core::fail(core::os_error_reason(errno));
  }
  const pid_t middle = fork();
  if (middle < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return core::fail(core::os_error_reason(error));
  }
  if (middle == 0) {
    close(report[0]);
    const pid_t program = fork();
    if (program == 0) {
      exec_in_new_session(pointers.data(), report[1]);
    }
    if (program < 0) {
      const int error = errno;
      [[maybe_unused]] auto written = write(report[1], &error, sizeof error);
    }
    _exit(0);
  }
  close(report[1]);
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n = 0;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    return core::fail(core::os_error_reason(error));
  }
  return core::Unit{};
}

} // namespace cindral::platform
