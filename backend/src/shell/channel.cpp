// Decoding the page's messages; the injected script (bridge_script.hpp) is the other half.
#include "shell/channel.hpp"

#include "core/bounded_json.hpp"
#include "core/json_args.hpp"

#include <array>
#include <utility>

namespace cindral::shell {
namespace {

struct NamedAction {
  std::string_view name;
  WindowAction action;
};

constexpr std::array kActions{
    NamedAction{"minimize", WindowAction::minimize},
    NamedAction{"toggleMaximize", WindowAction::toggle_maximize},
    NamedAction{"close", WindowAction::close},
    NamedAction{"startDragging", WindowAction::start_dragging},
};

struct NamedQuestion {
  std::string_view name;
  WindowQuestion question;
};

constexpr std::array kQuestions{
    NamedQuestion{"chooseFolder", WindowQuestion::choose_folder},
    NamedQuestion{"chooseScanFile", WindowQuestion::choose_scan_file},
};

Message decode_window(const nlohmann::json& value) {
  if (value.is_string()) {
    const auto& name = value.get_ref<const std::string&>();
    for (const auto& entry : kActions) {
      if (entry.name == name) {
        return entry.action;
      }
    }
    for (const auto& entry : kQuestions) {
      if (entry.name == name) {
        return entry.question;
      }
    }
  }
  // Named by its type only: the value is the page's, of any size or depth.
  if (value.is_string()) {
    return core::fail("unknown window operation (a string that names no operation)");
  }
  return core::fail(std::string("unknown window operation (a JSON ") + value.type_name() +
                    " instead of a name)");
}

Message decode_invocation(nlohmann::json& message, const std::optional<core::RepeatedKey>& repeated,
                          std::size_t bytes) {
  auto& name = message["invoke"];
  if (!name.is_string()) {
    return core::fail("a command name must be a string");
  }
  // Below the message's own keys, a repeated key is one of the arguments'.
  if (repeated) {
    return core::fail(core::duplicate_key_text(name.get_ref<const std::string&>(), repeated->key));
  }
  auto args = message.contains("args") ? std::move(message["args"]) : nlohmann::json::object();
  return Invocation{name.get<std::string>(), std::move(args), bytes};
}

} // namespace

Message decode_message(std::string_view text) {
  auto parsed = core::parse_checked(text);
  if (!parsed) {
    return core::fail("malformed message to the window host: " + parsed.error().text);
  }
  auto& [message, repeated] = parsed.value();
  if (!message.is_object()) {
    return core::fail("malformed message to the window host");
  }
  // A repeated key of the message itself (two names, two argument objects) leaves which one the
  // page meant untold.
  const bool own_key_repeated = repeated && repeated->depth == 1;
  if (message.contains("invoke") && !own_key_repeated) {
    return decode_invocation(message, repeated, text.size());
  }
  if (repeated) {
    return core::fail("malformed message to the window host: a key is given twice");
  }
  if (message.contains("window")) {
    return decode_window(message["window"]);
  }
  return core::fail("malformed message to the window host");
}

std::string foreign_origin_text(std::string_view uri) {
  return "the window host answers only the app's own page, not " + std::string(uri);
}

} // namespace cindral::shell
