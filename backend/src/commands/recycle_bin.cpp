// get_recycle_bin_size and empty_recycle_bin: the recycle bin's item count and size, and emptying
// it. Neither ever fails: a system that cannot answer gives zeros or false.
#include "commands.hpp"

namespace cindral::cmd {

Result<core::RecycleBinInfo> get_recycle_bin_size(const Env& env) {
  core::RecycleBinInfo info;
  if (auto summary = env.system.trash_summary()) {
    info.size = summary.value().size;
    info.count = summary.value().count;
  }
  return info;
}

Result<bool> empty_recycle_bin(const Env& env) {
  return env.system.empty_trash().ok();
}

} // namespace cindral::cmd
