// Verified duplicate groups as text: a list for a reader, records as JSON or rows as CSV for a
// script.
#pragma once

#include "core/duplicate_scan.hpp"

#include <ostream>
#include <string>

namespace cindral::cli {

struct DuplicatesRun {
  std::string root;
  std::uint64_t min_size = 0;
  const core::DuplicateScanResult& result;
};

// Per group a heading line (wasted bytes, copies, size) and its paths indented, in the result's
// order, then one summary line; a stopped run ends with a line saying so.
void print_duplicates(std::ostream& out, const DuplicatesRun& run);

// {"root", "min_size", "complete", "candidates", "skipped", "groups", "wasted_space",
//  "groups": [{"group", "size", "count", "wasted_space", "files": [{"path", "modified",
//  "links"}]}]}
// one group a line. A path that is not UTF-8 is written with U+FFFD in "path" and exactly in
// "path_hex".
void write_duplicates_json(std::ostream& out, const DuplicatesRun& run);

// Header "group,size,count,wasted_space,path,modified,links,path_hex", then one row per copy,
// groups numbered from 1 in the result's order; fields quoted as RFC 4180 asks.
void write_duplicates_csv(std::ostream& out, const DuplicatesRun& run);

} // namespace cindral::cli
