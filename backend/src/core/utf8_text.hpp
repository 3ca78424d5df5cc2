// Bytes from outside (a child's output, a file) read as UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace cindral::core {

// Every ill-formed UTF-8 sequence (each maximal invalid subpart) becomes U+FFFD; well-formed text
// comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// The code points of `bytes` read the same way: each ill-formed part is one U+FFFD.
std::u32string code_points_of(std::string_view bytes);

// Appends the UTF-8 form of `c` (U+FFFD for a surrogate or a value beyond U+10FFFF).
void append_utf8(std::string& out, char32_t c);

// The text without the ASCII blanks (space, tab, line ends, form feed, vertical tab) around it.
inline std::string_view trim_blanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace cindral::core
