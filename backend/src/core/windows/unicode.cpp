// Windows body of the Unicode text operations, with the system's NLS functions: the cross build
// has no ICU. The invariant locale's lower-casing is the simple one-to-one mapping; the one
// unconditional one-to-many lower-case mapping of Unicode (U+0130 to "i" U+0307) and the final
// sigma are added here so that the result matches the full mapping the ICU body gives.
#include "core/unicode.hpp"

#include "core/windows/wide_text.hpp"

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

} // namespace

std::string to_lower_full(std::string_view utf8) {
  const std::wstring text = widen(utf8);
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  std::wstring lower(text.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), length, lower.data(),
                    length, nullptr, nullptr, 0) != length) {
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

} // namespace cindral::core
