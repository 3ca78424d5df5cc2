// Lower-casing through UTF-16, the form ICU's case mapping works on; the root locale keeps the
// result the same whatever language the user runs. The character classes are ICU's properties.
#include "core/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace cindral::core {
namespace {

// Put in place of each invalid sequence during conversion instead of failing.
constexpr UChar32 kReplacement = 0xFFFD;

// Two calls: the first, with no buffer, only measures the output length; the second fills a buffer
// of that size.
std::u16string to_utf16(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = 0;
  u_strFromUTF8WithSub(nullptr, 0, &length, utf8.data(), static_cast<std::int32_t>(utf8.size()),
                       kReplacement, nullptr, &status);
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  // The measuring call leaves an overflow error in `status`, and ICU calls do nothing when given a
  // failing status, so it is reset first.
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, &length, utf8.data(),
                       static_cast<std::int32_t>(utf8.size()), kReplacement, nullptr, &status);
  // Any failure yields an empty string rather than partial text.
  return U_SUCCESS(status) ? out : std::u16string();
}

std::string to_utf8(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = 0;
  u_strToUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<std::int32_t>(text.size()),
                     kReplacement, nullptr, &status);
  std::string out(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), length, &length, text.data(),
                     static_cast<std::int32_t>(text.size()), kReplacement, nullptr, &status);
  return U_SUCCESS(status) ? out : std::string();
}

} // namespace

std::string to_lower_full(std::string_view utf8) {
  const std::u16string text = to_utf16(utf8);
  UErrorCode status = U_ZERO_ERROR;
  const auto in_length = static_cast<std::int32_t>(text.size());
  // The empty locale name selects the root locale. Full lowering can change the length (U+0130
  // becomes two code units), so the output is measured before it is filled.
  const std::int32_t length = u_strToLower(nullptr, 0, text.data(), in_length, "", &status);
  std::u16string lower(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strToLower(lower.data(), length, text.data(), in_length, "", &status);
  return U_SUCCESS(status) ? to_utf8(lower) : std::string();
}

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  // Three general categories count: decimal digits ('5'), letter numbers (Roman numerals) and
  // other numbers ('½').
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

} // namespace cindral::core
