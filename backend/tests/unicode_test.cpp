// The Unicode text operations give the same answers from both bodies, ICU's on Linux and NLS's on
// Windows: the full lower-case mapping where the simple one-to-one mapping alone would differ,
// locale-independent lower-casing, and the letter and number classes words are split by.
#include "core/unicode.hpp"

#include <gtest/gtest.h>

namespace cindral::core {
namespace {

TEST(Unicode, LowerCasesFully) {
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
      {"DIYARBAKIR", "diyarbakir"}, // I is i whatever the user's language (Turkish: ı)
      {"ılık", "ılık"},             // the dotless ı is a lower-case letter of its own
      {"STRAẞE", "straße"},         // the capital sharp s lowers to ß
      {"Straße", "straße"},
      {"ДАЧА", "дача"},
      {"ＡＢＣ", "ａｂｃ"}, // full-width letters keep their width
  };
  for (const auto& [text, lower] : cases) {
    EXPECT_EQ(to_lower_full(text), lower) << text;
  }
}

TEST(Unicode, LettersAndNumbersOfEveryScript) {
  struct Case {
    char32_t c;
    bool alphabetic;
    bool numeric;
  };
  const Case cases[] = {
      {U'a', true, false},           {U'Z', true, false},      {U'7', false, true},
      {U'é', true, false},           {U'ß', true, false},      {U'ı', true, false},
      {U'ж', true, false},           {U'λ', true, false},      {U'日', true, false},
      {U'ア', true, false},          {U'\u0663', false, true}, // Arabic-Indic three
      {U'\u0969', false, true},                                // Devanagari three
      {U'７', false, true},                                    // full-width seven
      {U'\U0001D7D8', false, true}, // a digit beyond U+FFFF (mathematical zero)
      {U'²', false, true},          // numbers that are no decimal digit
      {U'①', false, true},           {U'Ⅻ', true, true}, // a letter number is both
      {U'\U00010140', true, true},                       // so is one beyond U+FFFF
      {U'-', false, false},          {U' ', false, false},     {U'_', false, false},
      {U'.', false, false},          {U'©', false, false},     {U'\uFFFD', false, false},
      {U'\U0001F600', false, false}, // an emoji
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_numeric(c.c), c.numeric) << std::hex << static_cast<unsigned>(c.c);
  }
}

} // namespace
} // namespace cindral::core
