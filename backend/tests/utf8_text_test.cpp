// Bytes from outside read as UTF-8 text: well-formed text kept, each maximal ill-formed part
// replaced.
#include "core/utf8_text.hpp"

#include <gtest/gtest.h>

namespace cindral::core {
namespace {

TEST(Utf8Lossy, IllFormedBytesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"plain ascii\r\n", "plain ascii\r\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"Daten tr\xE4ger", "Daten tr" + r + "ger"}, // a Windows-1252 label
      {"\xE2\x82", r},                             // cut short at the end
      {"\xE2\x82x", r + "x"},                      // cut short before ASCII
      {"\xC0\xAF", r + r},                         // overlong
      {"\xED\xA0\x80", r + r + r},                 // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},         // beyond U+10FFFF
      {"\xF0\x9F\x98", r},                         // one maximal subpart
      {"\x80\xBF", r + r},                         // lone continuations
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
  }
}

} // namespace
} // namespace cindral::core
