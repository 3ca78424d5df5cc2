// Platform-independent assembly of a command's environment.
#include "platform/environment.hpp"

namespace cindral::platform {

core::Env make_env() {
  core::Env env;
  env.places = resolve_places();
  env.run_script = script_runner(env.places);
  env.now = [] { return std::chrono::system_clock::now(); };
  return env;
}

} // namespace cindral::platform
