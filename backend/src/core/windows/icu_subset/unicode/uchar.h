// The few ICU character properties the backend asks for, answered by Windows' NLS functions for
// the cross build, which has no ICU (see cmake/windows-build.cmake). Only what is used exists.
// Numbers are the decimal digits: NLS does not tell letter numbers (Ⅻ) or other numbers (½)
// apart from symbols, so those read as neither letters nor numbers here.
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

inline WORD type_of(DWORD info, UChar32 c) {
  wchar_t text[2] = {};
  const int length = utf16_of(c, text);
  WORD types[2] = {};
  return GetStringTypeW(info, text, length, types) != 0 ? types[0] : WORD{0};
}

} // namespace cindral::core::icu_subset

inline std::int8_t u_charType(UChar32 c) {
  using cindral::core::icu_subset::type_of;
  return (type_of(CT_CTYPE1, c) & C1_DIGIT) != 0 ? U_DECIMAL_DIGIT_NUMBER : U_UNASSIGNED;
}

inline std::int8_t u_hasBinaryProperty(UChar32 c, UProperty /*alphabetic*/) {
  using cindral::core::icu_subset::type_of;
  return (type_of(CT_CTYPE1, c) & C1_ALPHA) != 0 || (type_of(CT_CTYPE3, c) & C3_ALPHA) != 0 ? 1 : 0;
}
