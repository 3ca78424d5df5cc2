// Reading what a fixed script printed, by the rules every caller shares: trimmed text, one JSON
// value, a lone value standing for a list of one, members by exact name and expected type.
#pragma once

#include "core/result.hpp"
#include "core/utf8_text.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::cmd {

using Json = nlohmann::json;

// The bytes a script printed become text by core::utf8_lossy (core/utf8_text.hpp), as the runner
// reports output whatever code page it was written in.
using core::utf8_lossy;

// White space cut from both ends.
std::string_view trim_blanks(std::string_view text);

// The trimmed output as one JSON value; fails with the JSON reader's description of the problem
// (empty output included).
core::Result<Json> read_script_json(std::string_view output);

// An array's elements in order; any other value is a list of that one value.
std::vector<const Json*> as_list(const Json& value);

// A member by its exact name when `value` is an object and the member has the expected type;
// otherwise absent.
const std::string* member_string(const Json& value, std::string_view name);
std::optional<std::uint64_t> member_whole(const Json& value, std::string_view name);

// The string member, or "" when absent.
std::string member_text(const Json& value, std::string_view name);

} // namespace cindral::cmd
