// get_system_info: which machine this is, its memory and processors, and the user's home folder.
#include "commands.hpp"
#include "platform/platform.hpp"

namespace cindral::cmd {

Result<core::SystemInfo> get_system_info(const Env& env) {
  const platform::SystemFacts facts = platform::read_system_facts();
  core::SystemInfo info;
  info.hostname = facts.hostname;
  info.os_version = facts.os_version;
  info.total_memory = facts.total_memory;
  // Available memory above the total would wrap around; the figures come from two readings.
  info.used_memory =
      facts.available_memory > facts.total_memory ? 0 : facts.total_memory - facts.available_memory;
  info.cpu_count = facts.cpu_count;
  info.home_dir = env.places.home;
  return info;
}

} // namespace cindral::cmd
