// The Windows body of the lower-case mapping gives what the ICU body gives on Linux for the
// cases where the system's simple mapping alone would differ, and the ICU subset the app-usage
// search runs on splits words the same way.
#include "core/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace cindral {
namespace {

TEST(UnicodeWindows, LowerCasesFully) {
  const std::pair<std::string, std::string> cases[] = {
      {"README.TXT", "readme.txt"},
      {"ÀÉÎ", "àéî"},
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"}, // İ becomes i and a combining dot
      {"ΟΔΟΣ", "οδος"},                        // final sigma
      {"ΣΑ", "σα"},                            // a sigma inside a word stays σ
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"}, // an ill-formed byte becomes U+FFFD
      {"", ""},
  };
  for (const auto& [text, lower] : cases) {
    EXPECT_EQ(core::to_lower_full(text), lower) << text;
  }
}

TEST(UnicodeWindows, TheIcuSubsetStepsByCodePointAndClassifies) {
  const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece("A\xF0\x9F\x98\x80"
                                                                  "7",
                                                                  6));
  std::vector<UChar32> points;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    points.push_back(text.char32At(i));
  }
  EXPECT_EQ(points, (std::vector<UChar32>{'A', 0x1F600, '7'}));
  EXPECT_EQ(u_hasBinaryProperty('A', UCHAR_ALPHABETIC), 1);
  EXPECT_EQ(u_hasBinaryProperty(0x00E9, UCHAR_ALPHABETIC), 1);
  EXPECT_EQ(u_hasBinaryProperty('-', UCHAR_ALPHABETIC), 0);
  EXPECT_EQ(u_charType('7'), U_DECIMAL_DIGIT_NUMBER);
  EXPECT_NE(u_charType('x'), U_DECIMAL_DIGIT_NUMBER);
  icu::UnicodeString word;
  word.append(0x1F600).append('b');
  std::string utf8;
  word.toUTF8String(utf8);
  EXPECT_EQ(utf8, "\xF0\x9F\x98\x80"
                  "b");
}

} // namespace
} // namespace cindral
