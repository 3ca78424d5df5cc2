// Decoding a command's arguments from the page's JSON object. Each decoder looks one key up and
// answers the value or the complete error text the page sees:
//   invalid args `key` for command `name`: reason
// A payload of binary JSON stands for a call made with a bytes payload instead of JSON.
#pragma once

#include "records.hpp"
#include "result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace cindral::core {

using Json = nlohmann::json;

// The largest integer the page's numbers carry exactly, 2^53 - 1. A larger one reached us
// rounded, so it names no offset, size or plan for certain; every integer argument stops here.
inline constexpr std::uint64_t kMaxExactInteger = (std::uint64_t{1} << 53U) - 1;

// Where one argument comes from: the command being decoded, its payload and whether the window
// sent it (a terminal's user may leave out what the window must name).
struct ArgSource {
  std::string_view command;
  const Json& payload;
  bool window = false;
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

// Argument records described once. A record lists its arguments in the order they are decoded,
// each as the key the page writes, the member it fills and the rule its value meets:
//   static constexpr auto arguments() {
//     return std::tuple{arg("dirPath", &FindLargeFilesArgs::dir_path, Text{}), ...};
//   }
// decode_args reads them in that order; the first that fails answers with its error text. Every
// argument is required, but one whose rule is LeftOutInTerminal.
struct Text {
  Status read(const ArgSource& src, std::string_view key, std::string& out) const;
};
struct Texts {
  Status read(const ArgSource& src, std::string_view key, std::vector<std::string>& out) const;
};
struct Flag {
  Status read(const ArgSource& src, std::string_view key, bool& out) const;
};
// A whole number in [low, high].
struct Whole {
  std::uint64_t low = 0;
  std::uint64_t high = kMaxExactInteger;
  Status read(const ArgSource& src, std::string_view key, std::uint64_t& out) const;
};
struct Items {
  Status read(const ArgSource& src, std::string_view key, std::vector<DeleteItem>& out) const;
};
// One of `names`: an enumeration gets the position of the name, a string the name itself.
struct Choice {
  std::span<const std::string_view> names;
  template <class T> Status read(const ArgSource& src, std::string_view key, T& out) const {
    auto chosen = arg_choice(src, key, names);
    if (!chosen) {
      return chosen.error();
    }
    if constexpr (std::is_enum_v<T>) {
      out = static_cast<T>(chosen.value());
    } else {
      out = T(names[chosen.value()]);
    }
    return Unit{};
  }
};
// Required in the window; a terminal's user may leave it out, and the member stays empty.
template <class Rule> struct LeftOutInTerminal {
  Rule rule;
  template <class T>
  Status read(const ArgSource& src, std::string_view key, std::optional<T>& out) const {
    if (!src.window && !(src.payload.is_object() && src.payload.contains(key))) {
      return Unit{};
    }
    T value{};
    auto read = rule.read(src, key, value);
    if (read) {
      out = std::move(value);
    }
    return read;
  }
};

template <class Record, class Member, class Rule> struct Arg {
  std::string_view key;
  Member Record::*member;
  Rule rule;
};

template <class Record, class Member, class Rule>
constexpr Arg<Record, Member, Rule> arg(std::string_view key, Member Record::*member, Rule rule) {
  return {key, member, rule};
}

// One argument into its member of `args`; false, with the error, when it fails.
template <class Args, class Field>
bool read_arg(const ArgSource& src, const Field& field, Args& args, std::optional<Error>& error) {
  auto read = field.rule.read(src, field.key, args.*field.member);
  if (!read) {
    error = read.error();
  }
  return read.ok();
}

template <class Args> Result<Args> decode_args(const ArgSource& src) {
  Args args{};
  std::optional<Error> error;
  std::apply(
      [&](const auto&... field) {
        static_cast<void>((read_arg(src, field, args, error) && ...)); // stops at the first failure
      },
      Args::arguments());
  if (error) {
    return *std::move(error);
  }
  return args;
}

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
