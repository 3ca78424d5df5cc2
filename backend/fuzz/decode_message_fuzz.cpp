// The window's command channel on arbitrary page messages: decoding never crashes, never throws,
// and whatever it lets through to the dispatcher is within the nesting bound, so the dispatcher
// and the answer's writer may recurse over it.
#include "core/bounded_json.hpp"
#include "shell/channel.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

// The deepest nesting in `value`, counted with an explicit stack.
std::size_t depth_of(const nlohmann::json& value) {
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
  std::size_t deepest = 0;
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) {
      continue;
    }
    deepest = std::max(deepest, depth);
    for (const auto& child : *node) {
      pending.emplace_back(&child, depth + 1);
    }
  }
  return deepest;
}

void check(const cindral::shell::Message& message) {
  if (const auto* call = std::get_if<cindral::shell::Invocation>(&message)) {
    if (depth_of(call->args) >= cindral::core::kMessageLimits.max_depth) {
      std::abort();
    }
    // What the dispatcher's decoders and the error texts do with a value: copy and write it.
    const nlohmann::json copy = call->args;
    if (copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).empty()) {
      std::abort();
    }
  } else if (const auto* error = std::get_if<cindral::core::Error>(&message)) {
    // Errors name what was wrong; they never carry the page's text back.
    if (error->text.empty() || error->text.size() > 200) {
      std::abort();
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(cindral::shell::decode_message(text));
  return 0;
}
