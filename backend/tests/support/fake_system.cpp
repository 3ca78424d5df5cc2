// Environments over a fake system.
#include "support/fake_system.hpp"

#include "support/temp_tree.hpp"

#include <utility>

namespace cindral::test {

core::Env env_with_system(core::SystemAccess system) {
  core::Env env = env_for_home("/nonexistent");
  env.system = std::move(system);
  return env;
}

} // namespace cindral::test
