// Decoding bytes as UTF-8 the lossy way, by the maximal-subpart rule, and encoding code points.
#include "core/utf8_text.hpp"

#include <optional>

namespace cindral::core {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr char32_t kReplacementPoint = 0xFFFD;

struct LeadByte {
  std::size_t continuations = 0;
  unsigned char low = 0x80, high = 0xBF; // allowed range of the first continuation byte
};

// The shape of a well-formed sequence starting with `c` (Unicode table 3-7); none for a byte
// that cannot start one.
std::optional<LeadByte> lead_byte(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) {
    return LeadByte{1};
  }
  if (c >= 0xE0 && c <= 0xEF) {
    return LeadByte{2, static_cast<unsigned char>(c == 0xE0 ? 0xA0 : 0x80),
                    static_cast<unsigned char>(c == 0xED ? 0x9F : 0xBF)};
  }
  if (c >= 0xF0 && c <= 0xF4) {
    return LeadByte{3, static_cast<unsigned char>(c == 0xF0 ? 0x90 : 0x80),
                    static_cast<unsigned char>(c == 0xF4 ? 0x8F : 0xBF)};
  }
  return std::nullopt;
}

// How many bytes from `at` form a well-formed sequence's prefix: all of it when complete.
std::size_t valid_prefix(std::string_view bytes, std::size_t at, const LeadByte& lead) {
  std::size_t length = 1;
  while (length <= lead.continuations && at + length < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[at + length]);
    const unsigned char low = length == 1 ? lead.low : 0x80;
    const unsigned char high = length == 1 ? lead.high : 0xBF;
    if (b < low || b > high) {
      break;
    }
    ++length;
  }
  return length;
}

// The code point at `at` and how many bytes it takes; an ill-formed part reads as U+FFFD.
struct Decoded {
  char32_t point = kReplacementPoint;
  std::size_t length = 1;
};

Decoded decode_at(std::string_view bytes, std::size_t at) {
  const auto c = static_cast<unsigned char>(bytes[at]);
  if (c < 0x80) {
    return {c, 1};
  }
  const auto lead = lead_byte(c);
  if (!lead) {
    return {};
  }
  const std::size_t length = valid_prefix(bytes, at, *lead);
  if (length != lead->continuations + 1) {
    return {kReplacementPoint, length};
  }
  constexpr unsigned char kLeadBits[] = {0, 0x1F, 0x0F, 0x07};
  char32_t point = c & kLeadBits[lead->continuations];
  for (std::size_t i = 1; i < length; ++i) {
    point = (point << 6U) | (static_cast<unsigned char>(bytes[at + i]) & 0x3FU);
  }
  return {point, length};
}

} // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded next = decode_at(bytes, at);
    if (next.point == kReplacementPoint) {
      out.append(kReplacementUtf8);
    } else {
      out.append(bytes.substr(at, next.length));
    }
    at += next.length;
  }
  return out;
}

std::u32string code_points_of(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded next = decode_at(bytes, at);
    out.push_back(next.point);
    at += next.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
    c = kReplacementPoint;
  }
  const auto byte = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6U));
    byte(0x80 | (c & 0x3FU));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12U));
    byte(0x80 | ((c >> 6U) & 0x3FU));
    byte(0x80 | (c & 0x3FU));
  } else {
    byte(0xF0 | (c >> 18U));
    byte(0x80 | ((c >> 12U) & 0x3FU));
    byte(0x80 | ((c >> 6U) & 0x3FU));
    byte(0x80 | (c & 0x3FU));
  }
}

} // namespace cindral::core
