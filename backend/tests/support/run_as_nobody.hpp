// Attacks by another local user run as that user: the test's body in a child process that has
// given up root for "nobody".
#pragma once

#include <functional>

namespace cindral::test {

// Runs `body` in a forked child as uid and gid 65534 with no supplementary groups (root's group
// would otherwise still open what group root may read) and returns what the child ended with:
// the body's return value as its exit status (0 for success, a small number naming the failed
// check), 128 plus the signal that killed it, or -1 when privileges cannot be dropped here, which
// the caller takes as a reason to skip.
int run_as_nobody(const std::function<int()>& body);

} // namespace cindral::test
