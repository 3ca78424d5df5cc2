// Linux: starting a detached program by a double fork, so the system reaps it, with a
// close-on-exec pipe that carries back the errno of a failed exec (or of a failed redirection).
#include "core/os_error.hpp"
#include "core/posix/unique_fd.hpp"
#include "platform/process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

constexpr int kFirstOwnDescriptor = 3; // after standard input, output and error

// Closes the descriptors from `first` to `last`; a loop where the kernel lacks close_range.
void close_descriptors(unsigned first, unsigned last, unsigned loop_limit) {
  if (first > last || close_range(first, last, 0) == 0) {
    return;
  }
  for (unsigned fd = first; fd <= last && fd < loop_limit; ++fd) {
    close(static_cast<int>(fd));
  }
}

// The program shares nothing with us: its standard streams read and write /dev/null (a pipe
// of ours held open would keep our reader waiting for as long as the program runs) and every other
// descriptor is closed, except the report pipe, which closes itself on a successful exec.
// Answers the report descriptor to use, or -1 with errno set.
int detach_descriptors(int report_fd, unsigned loop_limit) {
  // Moved above the standard streams first, so that redirecting them cannot close it.
  const int report = fcntl(report_fd, F_DUPFD_CLOEXEC, kFirstOwnDescriptor);
  if (report < 0) {
    return -1;
  }
  // Not close-on-exec: when it lands on a free standard stream it is that stream.
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) {
    return -1;
  }
  for (int fd = 0; fd < kFirstOwnDescriptor; ++fd) {
    if (fd != null_fd && dup2(null_fd, fd) < 0) {
      return -1;
    }
  }
  const auto kept = static_cast<unsigned>(report);
  close_descriptors(kFirstOwnDescriptor, kept - 1, loop_limit);
  close_descriptors(kept + 1, ~0U, loop_limit);
  return report;
}

[[noreturn]] void exec_in_new_session(char* const* argv, int report_fd, unsigned loop_limit) {
  setsid();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int report = detach_descriptors(report_fd, loop_limit);
  if (report >= 0) {
    execvp(argv[0], argv);
  }
  const int error = errno;
  [[maybe_unused]] auto written = write(report >= 0 ? report : report_fd, &error, sizeof error);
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
  const long open_max = sysconf(_SC_OPEN_MAX);
  const unsigned loop_limit = open_max > 0 ? static_cast<unsigned>(open_max) : 1024U;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    return core::fail(core::os_error_reason(errno));
  }
  core::UniqueFd read_end(ends[0]);
  core::UniqueFd write_end(ends[1]);
  const pid_t middle = fork();
  if (middle < 0) {
    return core::fail(core::os_error_reason(errno));
  }
  if (middle == 0) {
    read_end.reset();
    const pid_t program = fork();
    if (program == 0) {
      exec_in_new_session(pointers.data(), write_end.get(), loop_limit);
    }
    if (program < 0) {
      const int error = errno;
      [[maybe_unused]] auto written = write(write_end.get(), &error, sizeof error);
    }
    _exit(0);
  }
  write_end.reset(); // our copy would keep the reader below from ever seeing the end
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n = 0;
  while ((n = read(read_end.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof error)) {
    return core::fail(core::os_error_reason(error));
  }
  return core::Unit{};
}

} // namespace cindral::platform
