// Decoding a command's arguments from the page's JSON object. Each decoder looks one key up and
// answers the value or the complete error text the page sees:
//   invalid args `key` for command `name`: reason
// A payload of binary JSON stands for a call made with a bytes payload instead of JSON.
#pragma once

#include "records.hpp"
#include "result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::core {

using Json = nlohmann::json;

// The largest integer the page's numbers carry exactly, 2^53 - 1. A larger one reached us
// rounded, so it names no offset, size or plan for certain; every integer argument stops here.
inline constexpr std::uint64_t kMaxExactInteger = (std::uint64_t{1} << 53U) - 1;

// Where one argument comes from: the command being decoded and its payload.
struct ArgSource {
  std::string_view command;
  const Json& payload;
};

Result<std::string> arg_string(const ArgSource& src, std::string_view key);
Result<std::uint64_t> arg_u64(const ArgSource& src, std::string_view key);
Result<bool> arg_bool(const ArgSource& src, std::string_view key);
Result<std::vector<std::string>> arg_strings(const ArgSource& src, std::string_view key);
// The position in `choices` of the string given, e.g. a mode named by the page.
Result<std::size_t> arg_choice(const ArgSource& src, std::string_view key,
                               std::span<const std::string_view> choices);
// An integer in [low, high].
Result<std::uint64_t> arg_u64_in(const ArgSource& src, std::string_view key, std::uint64_t low,
                                 std::uint64_t high);
// Each element is an object {path, size, move_to_trash} or the array [path, size, move_to_trash].
Result<std::vector<DeleteItem>> arg_delete_items(const ArgSource& src, std::string_view key);

// "invalid args `key` for command `name`: reason", for a limit only the command's data can
// check, such as an offset past the end of a listing.
std::string invalid_arg_text(std::string_view command, std::string_view key,
                             std::string_view reason);

// The refusal of arguments in which one object holds `key` twice (at any depth):
//   invalid args: duplicate key `key` in command `name`
// The key and the name, as the page wrote them, are escaped as JSON would write them and cut
// after 64 bytes.
std::string duplicate_key_text(std::string_view command, std::string_view key);

// The reader's description of a value of the wrong type, e.g.
// "invalid type: floating point `50.5`, expected u64".
std::string type_mismatch(const Json& found, std::string_view expected);

} // namespace cindral::core
