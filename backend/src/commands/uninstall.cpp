// uninstall_app: the registered uninstall command line started through the command interpreter,
// detached, never waited for. In the window only a command line of a listed application runs.
#include "commands.hpp"
#include "platform/platform.hpp"

#include <string_view>
#include <utility>

namespace cindral::cmd {
namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace

Result<core::Null> uninstall_app(const UninstallAppArgs& args, const Env& env) {
  const auto command_line = trimmed(args.uninstall_string);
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
