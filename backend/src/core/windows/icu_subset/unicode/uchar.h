// The few ICU character properties the backend asks for, answered by Windows' NLS functions for
// the cross build, which has no ICU (see cmake/windows-build.cmake). Only what is used exists.
// Numbers are the decimal digits and the letter numbers (Ⅻ, from the short fixed list Unicode
// has of them: NLS calls them letters); NLS does not tell other numbers (½) apart from symbols,
// so those read as neither letters nor numbers here.
#pragma once

#include <cstdint>
#include <windows.h>

using UChar32 = std::int32_t;

enum UCharCategory : std::int8_t {
  U_UNASSIGNED = 0,
  U_DECIMAL_DIGIT_NUMBER = 9,
  U_LETTER_NUMBER = 10,
  U_OTHER_NUMBER = 11,
};

enum UProperty : std::int8_t { UCHAR_ALPHABETIC = 0 };

namespace cindral::core::icu_subset {

// The UTF-16 form of a code point and its length.
inline int utf16_of(UChar32 c, wchar_t (&out)[2]) {
  if (c >= 0x10000) {
    const auto rest = static_cast<std::uint32_t>(c - 0x10000);
    out[0] = static_cast<wchar_t>(0xD800 + (rest >> 10));
    out[1] = static_cast<wchar_t>(0xDC00 + (rest & 0x3FF));
    return 2;
  }
  out[0] = static_cast<wchar_t>(c);
  return 1;
}

// Every code point of general category Nl (Unicode 15).
inline bool is_letter_number(UChar32 c) {
  static constexpr UChar32 kRanges[][2] = {
      {0x16EE, 0x16F0},   {0x2160, 0x2182},   {0x2185, 0x2188},   {0x3007, 0x3007},
      {0x3021, 0x3029},   {0x3038, 0x303A},   {0xA6E6, 0xA6EF},   {0x10140, 0x10174},
      {0x10341, 0x10341}, {0x1034A, 0x1034A}, {0x103D1, 0x103D5}, {0x12400, 0x1246E}};
  for (const auto& range : kRanges) {
    if (c >= range[0] && c <= range[1]) {
      return true;
    }
  }
  return false;
}

inline WORD type_of(DWORD info, UChar32 c) {
  wchar_t text[2] = {};
  const int length = utf16_of(c, text);
  WORD types[2] = {};
  return GetStringTypeW(info, text, length, types) != 0 ? types[0] : WORD{0};
}

} // namespace cindral::core::icu_subset

inline std::int8_t u_charType(UChar32 c) {
  using cindral::core::icu_subset::type_of;
  if (cindral::core::icu_subset::is_letter_number(c)) {
    return U_LETTER_NUMBER;
  }
  return (type_of(CT_CTYPE1, c) & C1_DIGIT) != 0 ? U_DECIMAL_DIGIT_NUMBER : U_UNASSIGNED;
}

inline std::int8_t u_hasBinaryProperty(UChar32 c, UProperty /*alphabetic*/) {
  using cindral::core::icu_subset::type_of;
  return (type_of(CT_CTYPE1, c) & C1_ALPHA) != 0 || (type_of(CT_CTYPE3, c) & C3_ALPHA) != 0 ? 1 : 0;
}
