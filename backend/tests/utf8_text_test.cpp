// Bytes from outside read as UTF-8 text: well-formed text kept, each maximal ill-formed part
// replaced; the same reading gives the code points, which encode back to that text.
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

TEST(CodePoints, ReadAsUtf8LossyReadsAndEncodeBack) {
  struct Case {
    std::string bytes;
    std::u32string points;
  };
  const Case cases[] = {
      {"", U""},
      {"A\xF0\x9F\x98\x80"
       "7",
       U"A\U0001F600"
       "7"},
      {"caf\xC3\xA9 \xE2\x82\xAC", U"café €"},
      {"\xDF\xBF\xE0\xA0\x80\xF4\x8F\xBF\xBF", U"\u07FF\u0800\U0010FFFF"}, // each length's ends
      {"tr\xE4ger", U"tr\uFFFDger"},
      {"\xF0\x9F\x98", U"\uFFFD"},             // one maximal subpart
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // a surrogate
      {"\xEF\xBF\xBD", U"\uFFFD"},             // U+FFFD itself
      {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_points_of(c.bytes), c.points) << c.bytes;
    std::string encoded;
    for (const char32_t point : c.points) {
      append_utf8(encoded, point);
    }
    EXPECT_EQ(encoded, utf8_lossy(c.bytes)) << c.bytes;
  }
  std::string out_of_range;
  for (const char32_t point : {char32_t{0xD800}, char32_t{0x110000}}) {
    append_utf8(out_of_range, point);
  }
  EXPECT_EQ(out_of_range, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace cindral::core
