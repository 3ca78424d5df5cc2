// The part of ICU's UnicodeString the backend uses, over UTF-16 text with Windows' conversions
// and core::to_lower_full for the case mapping (see uchar.h beside this file).
#pragma once

#include "core/unicode.hpp"
#include "core/windows/wide_text.hpp"
#include "unicode/locid.h"
#include "unicode/uchar.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace icu {

class StringPiece {
public:
  StringPiece(const char* data, std::int32_t size) : text_(data, static_cast<std::size_t>(size)) {}
  std::string_view view() const { return text_; }

private:
  std::string_view text_;
};

class UnicodeString {
public:
  static UnicodeString fromUTF8(StringPiece utf8) {
    UnicodeString out;
    out.text_ = cindral::core::widen(utf8.view());
    return out;
  }

  UnicodeString& toLower(const Locale& /*root*/) {
    text_ = cindral::core::widen(cindral::core::to_lower_full(cindral::core::narrow(text_)));
    return *this;
  }

  std::int32_t length() const { return static_cast<std::int32_t>(text_.size()); }
  bool isEmpty() const { return text_.empty(); }

  UChar32 char32At(std::int32_t i) const {
    const auto at = static_cast<std::size_t>(i);
    const auto unit = static_cast<UChar32>(text_[at]);
    if (unit >= 0xD800 && unit < 0xDC00 && at + 1 < text_.size()) {
      const auto low = static_cast<UChar32>(text_[at + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    return unit;
  }

  // Only forward by one code point, as the backend steps.
  std::int32_t moveIndex32(std::int32_t i, std::int32_t /*one*/) const {
    return i + (char32At(i) >= 0x10000 ? 2 : 1);
  }

  UnicodeString& append(UChar32 c) {
    wchar_t units[2] = {};
    text_.append(units, static_cast<std::size_t>(cindral::core::icu_subset::utf16_of(c, units)));
    return *this;
  }

  UnicodeString& remove() {
    text_.clear();
    return *this;
  }

  template <class Sink> Sink& toUTF8String(Sink& out) const {
    out.append(cindral::core::narrow(text_));
    return out;
  }

private:
  std::wstring text_;
};

} // namespace icu
