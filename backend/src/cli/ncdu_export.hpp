// The explore index in ncdu's JSON export format (major version 1, minor 2), which `ncdu -f FILE`
// opens and browses.
#pragma once

#include "core/explore_index.hpp"

#include <cstdint>
#include <ostream>

namespace cindral::cli {

// `timestamp`: seconds since 1970, written in the metadata block only.
//
// Files with more than one link carry their inode, "hlnkc" and link count, as ncdu's own export
// does, so ncdu counts each of them once (by device and inode) where the index does; the root
// carries its device, which every entry below it shares. Mount points are written as ncdu writes
// them with -x (their own device, excluded, no sizes); folders the build never read (it was
// stopped) are written with a read error, as ncdu has no other way to say "contents unknown".
void write_ncdu(std::ostream& out, const core::ExploreIndex& index, std::int64_t timestamp);

} // namespace cindral::cli
