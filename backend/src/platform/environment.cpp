// Platform-independent assembly of a command's environment.
#include "platform/environment.hpp"

#include "platform/settings_file.hpp"
#include "platform/system_access.hpp"

namespace cindral::platform {

// Order matters: places come first because system access and the settings file's place derive from
// them, and the settings are read only once that place is known.
core::Env make_env() {
  core::Env env;
  env.places = resolve_places();
  env.system = system_access(env.places);
  env.now = [] { return std::chrono::system_clock::now(); };
  env.settings_file = settings_file_path(env.places);
  env.excluded = current_settings(env.settings_file).excluded;
  return env;
}

} // namespace cindral::platform
