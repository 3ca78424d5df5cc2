// get_recycle_bin_size and empty_recycle_bin: the recycle bin's item count and size from the size
// script's output, and emptying it with the empty script. Neither ever fails: a runner failure
// gives zeros or false.
#include "commands.hpp"
#include "commands/script_output.hpp"
#include "platform/scripts.hpp"

namespace cindral::cmd {

Result<core::RecycleBinInfo> get_recycle_bin_size(const Env& env) {
  core::RecycleBinInfo info;
  auto output = env.run_script(platform::scripts::kRecycleBinSize);
  if (!output) {
    return info;
  }
  // Output that is not JSON reads as null: both figures absent.
  auto value = read_script_json(output.value());
  const Json summary = value ? std::move(value).value() : Json(nullptr);
  info.size = member_whole(summary, "Size").value_or(0);
  info.count = member_whole(summary, "Count").value_or(0);
  return info;
}

Result<bool> empty_recycle_bin(const Env& env) {
  return env.run_script(platform::scripts::kEmptyRecycleBin).ok();
}

} // namespace cindral::cmd
