// What the explore index asks of the system beyond the folder edge: a second handle on a held
// folder, the number of folders it may hold, handle tables per thread, how listings end, and
// Windows' mounted volumes. Bodies: core/posix/index_edge.cpp and core/windows/index_edge.cpp.
#pragma once

#include "core/folder_edge.hpp"

#include <cstddef>

namespace cindral::core {

// A second handle on the held folder, of its own.
FolderOpen duplicate_folder(const FolderHandle& folder);

// Whether the file system holding `folder` fills every listing read as far as the buffer goes
// (see FolderReader::end_at_short_read); the whole walk stays on that file system.
bool fills_every_read(const FolderHandle& folder);

// The folders the build may hold open at once when `asked` for: fewer where the process may not
// hold that many.
std::size_t open_folder_budget(std::size_t asked);

// Gives the calling thread a table of open handles of its own where threads sharing one costs
// time; nothing elsewhere. A thread that calls it closes every handle it opens before it ends.
void own_folder_table();

// Whether the link `name` in `parent` is where another volume is mounted, which Windows does
// through a reparse point on a folder: such a one is shown as a folder on another file system,
// never entered. Never on POSIX, where a mount point is a folder.
bool is_mounted_volume(const FolderHandle& parent, const char* name);

} // namespace cindral::core
