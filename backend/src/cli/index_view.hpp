// How the CLI's reports read the explore index: which size counts, in which order children come,
// and the words a reader sees for an entry's kind and marks.
#pragma once

#include "cli/report_text.hpp"
#include "core/explore_index.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace cindral::cli {

// Which size a report shows and orders by: allocated blocks, as du, or apparent bytes.
enum class SizeMode : std::uint8_t { Disk, Apparent };

std::uint64_t size_in_mode(const core::IndexEntry& entry, SizeMode mode);

// The children of folder `id` still in the index, largest first by `mode`, ties by name; only
// folders when `folders_only`.
std::vector<core::EntryId> children_largest_first(const core::ExploreIndex& index, core::EntryId id,
                                                  SizeMode mode, bool folders_only);

// "file", "folder", "link" or "other", as the explore records say.
const char* kind_text(core::IndexKind kind);

// "", "mount point", "unreadable: <os text> (os error N)", "not read", or for a further hard link
// to a file already counted, "hard link counted elsewhere".
std::string note_text(const core::IndexEntry& entry);

// Entries below a folder (any depth); 0 for everything else.
std::uint64_t items_of(const core::ExploreIndex& index, core::EntryId id);

} // namespace cindral::cli
