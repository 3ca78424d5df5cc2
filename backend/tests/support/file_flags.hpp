// File attributes that even root cannot override, for tests of removals that must fail.
#pragma once

#include <string>

namespace cindral::test {

// chattr +i / -i on one path (links not followed); false where the file system has no such flag.
bool set_immutable(const std::string& path, bool on);

} // namespace cindral::test
