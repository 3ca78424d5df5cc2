// Unicode text operations beyond bytes: the full lower-case mapping and the character classes
// words are split by. The standard library has neither, so one body asks ICU (core/unicode.cpp,
// Linux) and the other the system's NLS functions (core/windows/unicode.cpp): the Windows build
// has no ICU. No other file includes ICU or asks NLS about characters.
#pragma once

#include <string>
#include <string_view>

namespace cindral::core {

// The full Unicode lower-case mapping of UTF-8 text (one character may become several, "İ" gives
// "i̇"), independent of the user's locale. Bytes that are not UTF-8 become U+FFFD.
std::string to_lower_full(std::string_view utf8);

// Whether `c` has Unicode's Alphabetic property: the letters of every script, ideographs and
// letter numbers (Ⅻ) among them.
bool is_alphabetic(char32_t c);

// Whether `c` is a number of any script (general category N): a decimal digit (٣), a letter
// number (Ⅻ) or another number (²).
bool is_numeric(char32_t c);

} // namespace cindral::core
