// uninstall_app: the registered uninstall command line started through the command interpreter,
// detached, never waited for. In the window only a command line of a listed application runs.
#include "commands.hpp"
#include "core/utf8_text.hpp"
#include "platform/platform.hpp"

#include <string_view>
#include <utility>

namespace cindral::cmd {
Result<core::Null> uninstall_app(const UninstallAppArgs& args, const Env& env) {
  const auto command_line = core::trim_blanks(args.uninstall_string);
  if (command_line.empty()) {
    return core::fail("No uninstaller registered for this application.");
  }
  if (auto why =
          core::refusal_unreported(env, core::Reported::uninstall_command, args.uninstall_string)) {
    return core::fail(std::move(*why));
  }
  auto started = platform::start_detached(platform::interpreter_argv(std::string(command_line)));
  if (!started) {
    return started.error();
  }
  return core::Null{};
}

} // namespace cindral::cmd
