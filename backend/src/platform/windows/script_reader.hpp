// Reading what a fixed script printed (text already made UTF-8 by the runner), by the rules every
// reader shares: trimmed text, one JSON value, a lone value standing for a list of one, members by
// exact name and expected type.
#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::platform {

using Json = nlohmann::json;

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

} // namespace cindral::platform
