// Decoding bytes as UTF-8 the lossy way, by the maximal-subpart rule.
#include "core/utf8_text.hpp"

#include <optional>

namespace cindral::core {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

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

} // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++at;
      continue;
    }
    const auto lead = lead_byte(c);
    const std::size_t length = lead ? valid_prefix(bytes, at, *lead) : 1;
    if (lead && length == lead->continuations + 1) {
      out.append(bytes.substr(at, length));
    } else {
      out.append(kReplacementUtf8);
    }
    at += length;
  }
  return out;
}

} // namespace cindral::core
