// The other local user of the attack tests: who the child really is, and that its failures are
// never taken for "could not drop privileges" (a skip).
#include "support/run_as_nobody.hpp"

#include <csignal>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cindral::test {
namespace {

// What run_as_nobody gives, called from a process that holds root's group as a supplementary
// group (a test run from a root login does; this one may not), so a drop that kept it shows.
int run_as_nobody_from_root_group(const std::function<int()>& body) {
  const pid_t caller = ::fork();
  if (caller == 0) {
    const gid_t root_group = 0;
    if (::setgroups(1, &root_group) != 0) {
      ::_exit(0); // not root: run_as_nobody could not drop either
    }
    ::_exit(run_as_nobody(body) + 1);
  }
  int status = 0;
  ::waitpid(caller, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) - 1 : -1;
}

TEST(RunAsNobody, TheChildIsNobodyWithNoGroupOfRoot) {
  const int result = run_as_nobody_from_root_group([] {
    uid_t ruid = 0, euid = 0, suid = 0;
    gid_t rgid = 0, egid = 0, sgid = 0;
    if (::getresuid(&ruid, &euid, &suid) != 0 || ruid != 65534 || euid != 65534 || suid != 65534) {
      return 1;
    }
    if (::getresgid(&rgid, &egid, &sgid) != 0 || rgid != 65534 || egid != 65534 || sgid != 65534) {
      return 2;
    }
    return ::getgroups(0, nullptr) == 0 ? 0 : 3;
  });
  if (result < 0) {
    GTEST_SKIP() << "cannot drop privileges here";
  }
  EXPECT_EQ(result, 0) << "1: user ids, 2: group ids, 3: supplementary groups kept";
}

TEST(RunAsNobody, WhatTheChildEndsWithComesBackAsIs) {
  const struct {
    int (*body)();
    int result;
  } cases[] = {
      {[] { return 0; }, 0},
      {[] { return 1; }, 1},
      {[] { return 100; }, 100},
      {[] { return ::raise(SIGABRT); }, 128 + SIGABRT},
  };
  for (const auto& c : cases) {
    const int result = run_as_nobody(c.body);
    if (result < 0) {
      GTEST_SKIP() << "cannot drop privileges here";
    }
    EXPECT_EQ(result, c.result);
  }
}

} // namespace
} // namespace cindral::test
