// Size and depth checks ahead of the JSON parser.
#include "bounded_json.hpp"

#include <string>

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

// The scan agrees with the parser on every prefix the parser accepts (both follow JSON's string
// rules), and the parser stops at its first error, so nothing it builds is deeper than the scan
// saw.
Result<nlohmann::json> parse_bounded(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return fail("the text is " + std::to_string(text.size()) + " bytes long, more than the " +
                std::to_string(limits.max_bytes) + " accepted");
  }
  if (nests_deeper_than(text, limits.max_depth)) {
    return fail("the text nests arrays and objects more than " + std::to_string(limits.max_depth) +
                " levels deep");
  }
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    return fail("the text is not valid JSON");
  }
  return value;
}

} // namespace cindral::core
