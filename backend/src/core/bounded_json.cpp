// Size and depth checks ahead of the JSON parser.
#include "bounded_json.hpp"

#include <string>
#include <unordered_set>
#include <vector>

namespace cindral::core {

bool nests_deeper_than(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // Only a quotation mark that no reverse solidus escapes ends a string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) {
        return true;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

namespace {

// Size and depth, before any parsing; the reason never quotes the text.
Status within_limits(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return fail("the text is " + std::to_string(text.size()) + " bytes long, more than the " +
                std::to_string(limits.max_bytes) + " accepted");
  }
  if (nests_deeper_than(text, limits.max_depth)) {
    return fail("the text nests arrays and objects more than " + std::to_string(limits.max_depth) +
                " levels deep");
  }
  return Unit{};
}

Error not_json() {
  return fail("the text is not valid JSON");
}

// The keys of every object open at this point of the parse, innermost last. Bounded by the depth
// limit; the sets hold at most the text's own keys.
class KeyWatch {
public:
  // `depth` counts the arrays and objects open around a key, its own object included.
  bool operator()(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) {
      open_.emplace_back();
    } else if (event == Event::object_end && !open_.empty()) {
      open_.pop_back();
    } else if (event == Event::key && !open_.empty() && !first_) {
      auto& key = parsed.get_ref<const std::string&>();
      if (!open_.back().insert(key).second) {
        first_ = RepeatedKey{key, static_cast<std::size_t>(depth)};
      }
    }
    return true; // keep every value: the caller decides what a repeated key means
  }

  std::optional<RepeatedKey> first() && { return std::move(first_); }

private:
  std::vector<std::unordered_set<std::string>> open_;
  std::optional<RepeatedKey> first_;
};

} // namespace

// The scan agrees with the parser on every prefix the parser accepts (both follow JSON's string
// rules), and the parser stops at its first error, so nothing it builds is deeper than the scan
// saw.
Result<nlohmann::json> parse_bounded(std::string_view text, const JsonLimits& limits) {
  if (auto checked = within_limits(text, limits); !checked) {
    return checked.error();
  }
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    return not_json();
  }
  return value;
}

Result<CheckedJson> parse_checked(std::string_view text, const JsonLimits& limits) {
  if (auto checked = within_limits(text, limits); !checked) {
    return checked.error();
  }
  KeyWatch watch;
  // The parser copies its callback; a reference keeps what it saw here.
  auto value = nlohmann::json::parse(
      text,
      [&watch](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        return watch(depth, event, parsed);
      },
      false);
  if (value.is_discarded()) {
    return not_json();
  }
  return CheckedJson{std::move(value), std::move(watch).first()};
}

} // namespace cindral::core
