// Windows has no flag that stops the removal engine (it clears read-only itself): the immutable
// flag is never set there, and the tests that need it skip themselves.
#include "support/file_flags.hpp"

namespace cindral::test {

bool set_immutable(const std::string& /*path*/, bool /*on*/) {
  return false;
}

} // namespace cindral::test
