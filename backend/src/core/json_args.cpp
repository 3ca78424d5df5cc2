// Argument decoders with the exact error texts the page relies on.
#include "json_args.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <system_error>

namespace cindral::core {
namespace {

// to_chars writes the shortest text that reads back as the same double, so 32 bytes is enough. "?"
// only shows up if the conversion fails.
std::string float_text(double d) {
  std::array<char, 32> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), d);
  if (error != std::errc{}) {
    return "?";
  }
  return {buffer.data(), end};
}

// A found value by its type, with scalars' short values. Strings, arrays and objects are the
// page's text of any length or depth and are named by type alone.
std::string describe(const Json& v) {
  // Unsigned and signed integers are printed in their own types, so neither wraps. Anything not
  // named here, such as a binary value, is described as bytes.
  switch (v.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::boolean:
    return v.get<bool>() ? "boolean `true`" : "boolean `false`";
  case Json::value_t::number_unsigned:
    return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
  case Json::value_t::number_integer:
    return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
  case Json::value_t::number_float:
    return "floating point `" + float_text(v.get<double>()) + "`";
  case Json::value_t::string:
    return "string";
  case Json::value_t::array:
    return "sequence";
  case Json::value_t::object:
    return "map";
  default:
    return "bytes";
  }
}

std::string invalid(const ArgSource& src, std::string_view key, std::string_view reason) {
  return invalid_arg_text(src.command, key, reason);
}

// Whole UTF-8 characters of `text` up to `max_bytes`.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  // A byte 10xxxxxx at the cut is the middle of a character, so the end moves back to that
  // character's lead byte. For example, "aé" (61 C3 A9) with max 2: text[2] is A9, so end becomes
  // 1 and only "a" is kept.
  if (text.size() <= max_bytes) {
    return text;
  }
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
    --end; // a continuation byte: the character began before it
  }
  return text.substr(0, end);
}

// A key of the page's as an error text may carry it: escaped as in JSON (no control character
// reaches a terminal) and cut after 64 bytes.
std::string shown_key(std::string_view key) {
  // With replace as the error handler, invalid UTF-8 becomes U+FFFD instead of throwing. The
  // substr drops the quotes that dump puts around a string.
  constexpr std::size_t kMaxShown = 64;
  const auto part = utf8_prefix(key, kMaxShown);
  std::string quoted = Json(std::string(part)).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string shown = quoted.substr(1, quoted.size() - 2);
  if (part.size() < key.size()) {
    shown.append("...");
  }
  return shown;
}

// The payload value under key, or the error text for a bytes payload or a missing key.
Result<const Json*> lookup(const ArgSource& src, std::string_view key) {
  // A payload that is neither bytes nor an object, such as an array or null, ends with the
  // missing-key text.
  if (src.payload.is_binary()) {
    std::string reason = "command ";
    reason.append(src.command).append(" expected a value for key ").append(key);
    reason.append(" but the IPC call used a bytes payload");
    return fail(invalid(src, key, reason));
  }
  if (src.payload.is_object()) {
    auto it = src.payload.find(key);
    if (it != src.payload.end()) {
      return &*it;
    }
  }
  std::string reason = "command ";
  reason.append(src.command).append(" missing required key ").append(key);
  return fail(invalid(src, key, reason));
}

// Plain decoders answer the reason alone; the caller adds the key and command.
using Reason = std::string;

std::string exact_limit_text(std::uint64_t n) {
  return "invalid value: integer `" + std::to_string(n) + "`, expected an integer up to " +
         std::to_string(kMaxExactInteger);
}

// A non-negative number may be stored either as unsigned or as signed integer, so both are
// accepted. A float is refused even when it is whole: 3.0 gives "invalid type: floating point `3`,
// expected u64".
std::optional<Reason> as_u64(const Json& v, std::uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    if (out > kMaxExactInteger) {
      return exact_limit_text(out);
    }
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= 0) {
      out = static_cast<std::uint64_t>(n);
      return out > kMaxExactInteger ? std::optional<Reason>(exact_limit_text(out)) : std::nullopt;
    }
    return "invalid value: integer `" + std::to_string(n) + "`, expected u64";
  }
  return type_mismatch(v, "u64");
}

// A string argument names a file, a folder or a command line; the system's calls would read it only
// up to a NUL, and so act on a different name than the one given.
std::optional<Reason> as_string(const Json& v, std::string& out) {
  if (!v.is_string()) {
    return type_mismatch(v, "a string");
  }
  const auto& text = v.get_ref<const std::string&>();
  if (text.find('\0') != std::string::npos) {
    return "invalid value: string with a NUL character, expected a string without NUL characters";
  }
  out = text;
  return std::nullopt;
}

std::optional<Reason> as_bool(const Json& v, bool& out) {
  if (!v.is_boolean()) {
    return type_mismatch(v, "a boolean");
  }
  out = v.get<bool>();
  return std::nullopt;
}

// This is the positional form [path, size, move_to_trash]. The first element that fails gives the
// reason, and the elements after it are not checked.
std::optional<Reason> item_from_array(const Json& v, DeleteItem& out) {
  if (v.size() != 3) {
    return "invalid length " + std::to_string(v.size()) +
           ", expected struct DeleteItem with 3 elements";
  }
  if (auto r = as_string(v[0], out.path)) {
    return r;
  }
  if (auto r = as_u64(v[1], out.size)) {
    return r;
  }
  return as_bool(v[2], out.move_to_trash);
}

// Only the named key is looked up, so extra keys in an object are never looked at.
template <class T, class Decode>
std::optional<Reason> field(const Json& obj, const char* name, T& out, Decode decode) {
  auto it = obj.find(name);
  if (it == obj.end()) {
    return std::string("missing field `") + name + "`";
  }
  return decode(*it, out);
}

std::optional<Reason> item_from_object(const Json& v, DeleteItem& out) {
  if (auto r = field(v, "path", out.path, as_string)) {
    return r;
  }
  if (auto r = field(v, "size", out.size, as_u64)) {
    return r;
  }
  return field(v, "move_to_trash", out.move_to_trash, as_bool);
}

std::optional<Reason> as_delete_item(const Json& v, DeleteItem& out) {
  if (v.is_object()) {
    return item_from_object(v, out);
  }
  if (v.is_array()) {
    return item_from_array(v, out);
  }
  return type_mismatch(v, "struct DeleteItem");
}

// An error from lookup already carries the key and command and is passed on unchanged. Only a
// decoder's bare reason is wrapped by invalid().
template <class T, class Decode>
Result<T> decode_arg(const ArgSource& src, std::string_view key, Decode decode) {
  auto found = lookup(src, key);
  if (!found) {
    return found.error();
  }
  T out{};
  if (auto reason = decode(*found.value(), out)) {
    return fail(invalid(src, key, *reason));
  }
  return out;
}

// Decoding stops at the first bad element, and the reason does not say which element it was. A
// partly filled list is dropped by decode_arg.
template <class T, class DecodeOne>
std::optional<Reason> as_list(const Json& v, std::vector<T>& out, DecodeOne decode_one) {
  if (!v.is_array()) {
    return type_mismatch(v, "a sequence");
  }
  out.reserve(v.size());
  for (const auto& element : v) {
    T item{};
    if (auto reason = decode_one(element, item)) {
      return reason;
    }
    out.push_back(std::move(item));
  }
  return std::nullopt;
}

// "`a`, `b` or `c`": the names a choice accepts. The page's own text is never written back.
std::string choice_list(std::span<const std::string_view> choices) {
  // For three choices, i = 1 appends ", " and i = 2, the last, appends " or ". One choice gives
  // "`a`" and no choices give an empty text.
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) {
      text.append(i + 1 == choices.size() ? " or " : ", ");
    }
    text.append("`").append(choices[i]).append("`");
  }
  return text;
}

} // namespace

std::string invalid_arg_text(std::string_view command, std::string_view key,
                             std::string_view reason) {
  // The text takes the form: invalid args `key` for command `command`: reason.
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

std::string duplicate_key_text(std::string_view command, std::string_view key) {
  std::string text = "invalid args: duplicate key `";
  // Both names go through shown_key, so each is escaped and cut after 64 bytes.
  text.append(shown_key(key)).append("` in command `").append(shown_key(command)).append("`");
  return text;
}

std::string type_mismatch(const Json& found, std::string_view expected) {
  std::string text = "invalid type: " + describe(found) + ", expected ";
  text.append(expected);
  return text;
}

Result<std::string> arg_string(const ArgSource& src, std::string_view key) {
  return decode_arg<std::string>(src, key, as_string);
}

Result<std::uint64_t> arg_u64(const ArgSource& src, std::string_view key) {
  return decode_arg<std::uint64_t>(src, key, as_u64);
}

Result<bool> arg_bool(const ArgSource& src, std::string_view key) {
  return decode_arg<bool>(src, key, as_bool);
}

Result<std::vector<std::string>> arg_strings(const ArgSource& src, std::string_view key) {
  return decode_arg<std::vector<std::string>>(
      src, key, [](const Json& v, auto& out) { return as_list(v, out, as_string); });
}

Result<std::size_t> arg_choice(const ArgSource& src, std::string_view key,
                               std::span<const std::string_view> choices) {
  // The answer is the index of the first choice equal to the text, compared byte for byte. A value
  // that is not a string reports the whole choice list as what was expected.
  return decode_arg<std::size_t>(
      src, key, [choices](const Json& v, std::size_t& out) -> std::optional<Reason> {
        const auto expected = choice_list(choices);
        if (!v.is_string()) {
          return type_mismatch(v, expected);
        }
        const auto& text = v.get_ref<const std::string&>();
        for (std::size_t i = 0; i < choices.size(); ++i) {
          if (choices[i] == text) {
            out = i;
            return std::nullopt;
          }
        }
        return "invalid value: a string that names no choice, expected " + expected;
      });
}

Result<std::uint64_t> arg_u64_in(const ArgSource& src, std::string_view key, std::uint64_t low,
                                 std::uint64_t high) {
  return decode_arg<std::uint64_t>(
      src, key, [low, high](const Json& v, std::uint64_t& out) -> std::optional<Reason> {
        if (auto reason = as_u64(v, out)) {
          return reason;
        }
        // Both bounds are inclusive. Because as_u64 runs first, a value above kMaxExactInteger
        // reports that limit rather than this range.
        if (out < low || out > high) {
          return "invalid value: integer `" + std::to_string(out) + "`, expected an integer from " +
                 std::to_string(low) + " to " + std::to_string(high);
        }
        return std::nullopt;
      });
}

Result<std::vector<DeleteItem>> arg_delete_items(const ArgSource& src, std::string_view key) {
  return decode_arg<std::vector<DeleteItem>>(
      src, key, [](const Json& v, auto& out) { return as_list(v, out, as_delete_item); });
}

namespace {

// The decoded value into `out`, or the decoder's error.
template <class T> Status store(Result<T> decoded, T& out) {
  // When decoding fails, `out` is left as it was.
  if (!decoded) {
    return decoded.error();
  }
  out = std::move(decoded).value();
  return Unit{};
}

} // namespace

Status Text::read(const ArgSource& src, std::string_view key, std::string& out) const {
  return store(arg_string(src, key), out);
}

Status Texts::read(const ArgSource& src, std::string_view key,
                   std::vector<std::string>& out) const {
  return store(arg_strings(src, key), out);
}

Status Flag::read(const ArgSource& src, std::string_view key, bool& out) const {
  return store(arg_bool(src, key), out);
}

Status Whole::read(const ArgSource& src, std::string_view key, std::uint64_t& out) const {
  // The bounds come from this Whole's own low and high.
  return store(arg_u64_in(src, key, low, high), out);
}

Status Items::read(const ArgSource& src, std::string_view key, std::vector<DeleteItem>& out) const {
  return store(arg_delete_items(src, key), out);
}

} // namespace cindral::core
