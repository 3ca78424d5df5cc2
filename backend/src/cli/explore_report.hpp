// The explore index as text: the largest folders as an indented tree for a reader, or every
// entry as JSON or CSV for a script.
#pragma once

#include "cli/explore_options.hpp"
#include "core/explore_index.hpp"

#include <ostream>

namespace cindral::cli {

struct TreeShape {
  unsigned depth = 3;
  unsigned count = 10;
  SizeMode mode = SizeMode::Disk;
};

// One line per folder, size first, names indented two spaces a level, largest first; folders past
// `count` are summed on one "(N more folders)" line. Marks follow the name in brackets.
void print_tree(std::ostream& out, const core::ExploreIndex& index, const TreeShape& shape);

// {"root":..., "complete":..., "entries":[{path, kind, size, disk_size, items, modified, note}...]}
// one entry a line, parents before children, children largest first by `mode`. A path whose bytes
// are not UTF-8 is written with U+FFFD in "path" and exactly in "path_hex" (its bytes in hex).
void write_json(std::ostream& out, const core::ExploreIndex& index, SizeMode mode);

// The same entries as CSV under a header line, one record a line ending in LF; a field holding a
// comma, quote or line break is quoted with its quotes doubled (RFC 4180). path_hex is empty for
// UTF-8 paths.
void write_csv(std::ostream& out, const core::ExploreIndex& index, SizeMode mode);

} // namespace cindral::cli
