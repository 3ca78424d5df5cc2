// open_in_explorer: the item shown in the file manager. The path is passed on unchecked, except in
// the window, where only a reported item or category folder is shown.
#include "commands.hpp"
#include "platform/platform.hpp"

#include <utility>

namespace cindral::cmd {

Result<core::Null> open_in_explorer(const OpenInExplorerArgs& args, const Env& env) {
  if (auto why = core::refusal_unreported(env, core::Reported::revealable_item, args.path)) {
    return core::fail(std::move(*why));
  }
  auto started = platform::reveal(args.path);
  if (!started) {
    return started.error();
  }
  return core::Null{};
}

} // namespace cindral::cmd
