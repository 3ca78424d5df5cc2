// The command line of `cindral-cli duplicates`, read into one record before anything is read.
#pragma once

#include "core/duplicate_scan.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cindral::cli {

enum class DuplicatesOutput { List, Json, Csv };

struct DuplicatesOptions {
  std::string dir;
  std::uint64_t min_size = core::kDefaultDuplicateMinSize;
  DuplicatesOutput output = DuplicatesOutput::List;
};

// `args` are the words after "duplicates". The error text is a one-line reason for stderr.
core::Result<DuplicatesOptions> parse_duplicates_options(std::span<const std::string_view> args);

// The usage line and the paragraph of --help.
std::string_view duplicates_usage();
std::string_view duplicates_help();

} // namespace cindral::cli
