// Windows body of the Unicode text operations, with the system's NLS functions: the cross build
// has no ICU. The invariant locale's linguistic lower-casing is Unicode's simple one-to-one
// mapping (the file-system casing it does without LCMAP_LINGUISTIC_CASING leaves "ẞ" and "İ" as
// they are); the one unconditional one-to-many lower-case mapping of Unicode (U+0130 to "i"
// U+0307) and the final sigma are added here so that the result matches the full mapping the ICU
// body gives.
// The letters come from GetStringTypeW, which classifies UTF-16 units: a letter beyond U+FFFF
// (𠀀) and the vowel signs Unicode counts as alphabetic (the Devanagari "ा") are not letters
// here. The numbers are the digits GetStringTypeW or FoldStringW knows (FoldStringW folds the
// digits of every script, those beyond U+FFFF too, and some other numbers like ① to ASCII ones)
// and the letter numbers (Ⅻ, from the short fixed list Unicode has of them: NLS calls them
// letters); other numbers that are no digit (½) read as neither.
#include "core/unicode.hpp"

#include "core/windows/wide_text.hpp"

#include <algorithm>
#include <iterator>
#include <windows.h>

namespace cindral::core {
namespace {

bool is_cased_letter(wchar_t c) {
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE1, &c, 1, &type) != 0 && (type & (C1_UPPER | C1_LOWER)) != 0;
}

// Σ at the end of a word (a cased letter before it, none after it) lowers to ς.
void final_sigmas(const std::wstring& original, std::wstring& lower) {
  for (std::size_t i = 0; i < original.size(); ++i) {
    if (original[i] != L'\u03A3') {
      continue;
    }
    const bool after_letter = i > 0 && is_cased_letter(original[i - 1]);
    const bool before_letter = i + 1 < original.size() && is_cased_letter(original[i + 1]);
    if (after_letter && !before_letter) {
      lower[i] = L'\u03C2';
    }
  }
}

std::wstring utf16_of(char32_t c) {
  if (c < 0x10000) {
    return std::wstring(1, static_cast<wchar_t>(c));
  }
  const char32_t rest = c - 0x10000;
  return {static_cast<wchar_t>(0xD800 + (rest >> 10U)),
          static_cast<wchar_t>(0xDC00 + (rest & 0x3FFU))};
}

// The CT_CTYPE1 or CT_CTYPE3 type bits of a code point (of its first UTF-16 unit).
WORD type_of(DWORD info, char32_t c) {
  const std::wstring units = utf16_of(c);
  WORD types[2] = {};
  return GetStringTypeW(info, units.data(), static_cast<int>(units.size()), types) != 0 ? types[0]
                                                                                        : WORD{0};
}

// Every code point of general category Nl (Unicode 15).
bool is_letter_number(char32_t c) {
  static constexpr char32_t kRanges[][2] = {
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

// Whether MAP_FOLDDIGITS turns the UTF-16 units of a code point into text with an ASCII digit.
bool folds_to_digit(char32_t c) {
  const std::wstring units = utf16_of(c);
  wchar_t folded[8] = {};
  const int length = FoldStringW(MAP_FOLDDIGITS, units.data(), static_cast<int>(units.size()),
                                 folded, static_cast<int>(std::size(folded)));
  return std::any_of(folded, folded + std::max(length, 0),
                     [](wchar_t unit) { return unit >= L'0' && unit <= L'9'; });
}

} // namespace

std::string to_lower_full(std::string_view utf8) {
  const std::wstring text = widen(utf8);
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  std::wstring lower(text.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, text.data(),
                    length, lower.data(), length, nullptr, nullptr, 0) != length) {
    return {};
  }
  final_sigmas(text, lower);
  std::wstring out;
  out.reserve(lower.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\u0130') {
      out.append(L"i\u0307");
    } else {
      out.push_back(lower[i]);
    }
  }
  return narrow(out);
}

bool is_alphabetic(char32_t c) {
  return is_letter_number(c) || (type_of(CT_CTYPE1, c) & C1_ALPHA) != 0 ||
         (type_of(CT_CTYPE3, c) & C3_ALPHA) != 0;
}

bool is_numeric(char32_t c) {
  return is_letter_number(c) || (type_of(CT_CTYPE1, c) & C1_DIGIT) != 0 || folds_to_digit(c);
}

} // namespace cindral::core
