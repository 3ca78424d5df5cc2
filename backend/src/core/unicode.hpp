// Unicode text operations beyond bytes, done by ICU: the standard library has no full case mapping.
#pragma once

#include <string>
#include <string_view>

namespace cindral::core {

// The full Unicode lower-case mapping of UTF-8 text (one character may become several, "İ" gives
// "i̇"), independent of the user's locale. Bytes that are not UTF-8 become U+FFFD.
std::string to_lower_full(std::string_view utf8);

} // namespace cindral::core
