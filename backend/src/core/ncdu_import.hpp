// An ncdu JSON export (ncdu -o, gdu -o, or ours; gzip or plain) read back as an explore index
// marked as from a file. Bounded in size and depth; a bad file's error names where it went wrong.
#pragma once

#include "core/explore_index.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <string>

namespace cindral::core {

struct ImportLimits {
  std::uint64_t max_bytes = 4ULL << 30; // the JSON text, after gunzip
  std::uint32_t max_entries = 50'000'000;
  std::uint32_t max_depth = 4096;
};

struct ImportedTree {
  ExploreIndex index;    // complete; from_file() true; root_path() the export's root name
  std::int64_t time = 0; // the export's timestamp (seconds since 1970), 0 when it has none
};

// "<file>: line L, column C: <what was wrong>" on a bad file; "<file>: <the system's reason>"
// when it cannot be read.
Result<ImportedTree> import_ncdu(const std::string& file, const ImportLimits& limits = {});

// The same, telling `progress` of the entries and apparent bytes read so far; a stop asked for
// through it ends the import with "The import of <file> was stopped" (a partial tree is no use:
// its folders' sizes would be wrong).
Result<ImportedTree> import_ncdu(const std::string& file, const ImportLimits& limits,
                                 IndexProgress& progress);

} // namespace cindral::core
