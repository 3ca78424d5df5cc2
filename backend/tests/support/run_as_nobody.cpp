// The child tells its parent through a pipe that the drop succeeded, so no exit status of the
// body can be taken for "could not drop" (and a crash is a failure, never a skip).
#include "support/run_as_nobody.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cindral::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr int kSignalled = 128;

bool drop_to_nobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNogroup, kNogroup, kNogroup) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

} // namespace

int run_as_nobody(const std::function<int()>& body) {
  int dropped[2] = {-1, -1};
  if (::pipe2(dropped, O_CLOEXEC) != 0) {
    return -1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(dropped[0]);
    if (!drop_to_nobody()) {
      ::_exit(1);
    }
    const char yes = 1;
    if (::write(dropped[1], &yes, 1) != 1) {
      ::_exit(1);
    }
    ::close(dropped[1]);
    ::_exit(body());
  }
  ::close(dropped[1]);
  char answer = 0;
  const bool as_nobody = child > 0 && ::read(dropped[0], &answer, 1) == 1;
  ::close(dropped[0]);
  int status = 0;
  if (child > 0) {
    ::waitpid(child, &status, 0);
  }
  if (!as_nobody) {
    return -1;
  }
  return WIFSIGNALED(status) ? kSignalled + WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace cindral::test
