// The command table: name → argument decoding → body → JSON text. The one place where every
// exception stops; no input can make it throw or crash.
#pragma once

#include "core/env.hpp"
#include "core/result.hpp"
#include "jobs.hpp"
#include "reported_items.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::cmd {

// Answers the command's compact JSON text or its error text; an empty optional when the name is
// not in the table (the caller then answers "Command {name} not found"). A payload of binary
// JSON stands for a call that sent bytes instead of JSON.
// `reported` is the window's record for this run: successful answers of the reporting commands
// are added to it, and destructive commands act only on what it holds. `jobs` are the window's
// long jobs, which the job commands drive; without them those commands answer that they run only
// in the window. The CLI passes neither.
std::optional<core::Result<std::string>>
dispatch(std::string_view name, const nlohmann::json& payload, const core::Env& env,
         ReportedItems* reported = nullptr, Jobs* jobs = nullptr);

// The text the host and the CLI give for a name that is not in the table.
std::string not_found_text(std::string_view name);

// The names in table order: the scan and cleaning commands, then the explore, the
// verified-duplicates, the settings, the cleaning-preview and the history commands.
std::vector<std::string_view> command_names();

} // namespace cindral::cmd
