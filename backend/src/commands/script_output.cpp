// The shared reader of script output.
#include "script_output.hpp"

namespace cindral::cmd {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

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
      out.append(kReplacement);
    }
    at += length;
  }
  return out;
}

std::string_view trim_blanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

core::Result<Json> read_script_json(std::string_view output) {
  const std::string_view text = trim_blanks(output);
  // The reader reports problems only by throwing; its description becomes the error text here.
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return core::fail(e.what());
  }
}

std::vector<const Json*> as_list(const Json& value) {
  std::vector<const Json*> list;
  if (!value.is_array()) {
    list.push_back(&value);
    return list;
  }
  list.reserve(value.size());
  for (const auto& element : value) {
    list.push_back(&element);
  }
  return list;
}

namespace {
const Json* member(const Json& value, std::string_view name) {
  if (!value.is_object()) {
    return nullptr;
  }
  const auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}
} // namespace

const std::string* member_string(const Json& value, std::string_view name) {
  const Json* found = member(value, name);
  return found != nullptr && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::uint64_t> member_whole(const Json& value, std::string_view name) {
  const Json* found = member(value, name);
  if (found == nullptr) {
    return std::nullopt;
  }
  // The reader keeps every non-negative whole number it can hold as unsigned; fractions, exponents
  // and numbers beyond 64 bits arrive as floating point, negatives as signed.
  if (found->is_number_unsigned()) {
    return found->get<std::uint64_t>();
  }
  return std::nullopt;
}

std::string member_text(const Json& value, std::string_view name) {
  const std::string* text = member_string(value, name);
  return text != nullptr ? *text : std::string();
}

} // namespace cindral::cmd
