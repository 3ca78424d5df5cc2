// `cindral-cli history` and `cindral-cli changes`: the snapshots kept of explored folders, and
// what changed in a folder between two of them, a snapshot and now, or an ncdu export and either.
// `explore DIR --record` keeps its build as a snapshot through record_explored().
#pragma once

#include "core/explore_index.hpp"
#include "core/result.hpp"

#include <span>
#include <string>
#include <string_view>

namespace cindral::cli {

// `args` are the words after the command's name; each returns the exit status (see the help).
int run_history(std::span<const std::string_view> args);
int run_changes(std::span<const std::string_view> args);

std::string_view history_usage();
std::string_view history_help();

// The folder as the history names it: absolute, "." and ".." applied, no separator at its end,
// so that `dir`, `./dir/` and its full path are one root.
std::string history_root(const std::string& dir);

// Keeps a complete index of `dir` in the user's history, telling the store's notices and any
// failure on stderr; false when it was not kept.
bool record_explored(const core::ExploreIndex& index, const std::string& dir);

// The explore index of `dir` as `explore` builds it: excluded folders shown but not entered,
// progress on a terminal, Ctrl+C keeping what was found (explore_run.cpp).
core::Result<core::ExploreIndex> build_explored(const std::string& dir);

} // namespace cindral::cli
