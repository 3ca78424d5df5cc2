// open_in_explorer: the item shown in the file manager; the path is passed on unchecked.
#include "commands.hpp"
#include "platform/platform.hpp"

namespace cindral::cmd {

Result<core::Null> open_in_explorer(const OpenInExplorerArgs& args, const Env& /*env*/) {
  auto started = platform::reveal(args.path);
  if (!started) {
    return started.error();
  }
  return core::Null{};
}

} // namespace cindral::cmd
