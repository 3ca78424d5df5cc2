// The command line of `cindral-cli explore`, read into one record before anything is touched.
#pragma once

#include "core/result.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cindral::cli {

enum class SizeMode { Disk, Apparent };
enum class ExploreOutput { Tree, Json, Csv };

struct ExploreOptions {
  std::string dir;
  unsigned depth = 3;  // folder levels shown below the root
  unsigned count = 10; // largest child folders shown per folder
  SizeMode mode = SizeMode::Disk;
  ExploreOutput output = ExploreOutput::Tree;
  std::optional<std::string> ncdu_file; // "-" writes the export to stdout instead of a report
};

inline constexpr unsigned kMaxDepth = 100000;
inline constexpr unsigned kMaxCount = 1000000;

// `args` are the words after "explore". The error text is a one-line reason for stderr.
core::Result<ExploreOptions> parse_explore_options(std::span<const std::string_view> args);

// The usage lines of the explore form, for --help.
std::string_view explore_usage();

} // namespace cindral::cli
