// Reading JSON text that comes from outside the process (the page's messages, the CLI's argument
// object). The size and the nesting depth are checked before the text is parsed: the library's
// copy, comparison and serialisation of a value recurse once per level, so a value nested a
// hundred thousand levels deep would overflow the stack long after parsing succeeded.
#pragma once

#include "result.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace cindral::core {

struct JsonLimits {
  std::size_t max_bytes;
  std::size_t max_depth; // arrays and objects inside each other, the outermost counting as 1
};

// A command's arguments are at most four levels deep and a long deletion list is well under a
// megabyte; these bounds leave ample room and stay far from the stack's limits.
inline constexpr JsonLimits kMessageLimits{.max_bytes = std::size_t{16} << 20U, .max_depth = 64};

// The parsed value, or why the text was refused: too large, nested too deeply or not JSON. The
// reason never quotes the text.
Result<nlohmann::json> parse_bounded(std::string_view text,
                                     const JsonLimits& limits = kMessageLimits);

// A key that one object of the text holds twice, and how deep that object lies, counting arrays
// and objects as JsonLimits does (1 for the outermost value). The parser would keep the last of its
// values without a word, so a page or a script that wrote `path` twice would see a command act on
// one it may not have meant.
struct RepeatedKey {
  std::string key;
  std::size_t depth;
};

struct CheckedJson {
  nlohmann::json value;
  std::optional<RepeatedKey> repeated; // the first met in the text, if any
};

// parse_bounded, also naming the first repeated key. The caller, who knows what the text is the
// arguments of, words the refusal.
Result<CheckedJson> parse_checked(std::string_view text, const JsonLimits& limits = kMessageLimits);

// Whether `text` opens more than `max_depth` arrays or objects inside each other, counting only
// brackets outside strings. One pass, no recursion.
bool nests_deeper_than(std::string_view text, std::size_t max_depth);

} // namespace cindral::core
