// Shared by the explore and duplicates reports.
#include "cli/report_text.hpp"

#include "core/utf8_text.hpp"

#include <algorithm>
#include <cstdio>

namespace cindral::cli {

std::string display_text(std::string_view bytes) {
  std::string out;
  // Walks the lossy UTF-8 form, so invalid bytes are already U+FFFD here; bytes of multi-byte
  // characters are 0x80 or above after the cast and pass through untouched.
  for (char c : core::utf8_lossy(bytes)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      // Five bytes are written: backslash, 'x', two hex digits and the terminator; byte 0x1b
      // becomes "\x1b".
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string out = "\"";
  // Quotes are doubled inside the quoted field: a"b becomes "a""b".
  for (char c : text) {
    out.push_back(c);
    if (c == '"') {
      out.push_back('"');
    }
  }
  out.push_back('"');
  return out;
}

std::string hex_bytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first: byte 0xC3 gives "c3".
    out.push_back(kDigits[c >> 4U]);
    out.push_back(kDigits[c & 15U]);
  }
  return out;
}

bool is_utf8(std::string_view bytes) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // The all-ASCII check skips the conversion; otherwise the bytes are UTF-8 exactly when lossy
  // conversion leaves them unchanged.
  return ascii || core::utf8_lossy(bytes) == bytes;
}

std::string csv_path(std::string_view path) {
  return csv_field(is_utf8(path) ? std::string(path) : core::utf8_lossy(path));
}

std::string path_hex(std::string_view path) {
  return is_utf8(path) ? "" : hex_bytes(path);
}

} // namespace cindral::cli
