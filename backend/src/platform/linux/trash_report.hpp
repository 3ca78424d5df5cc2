// Counting, measuring and emptying the freedesktop.org trash folders.
#pragma once

#include "core/system_access.hpp"
#include "platform/linux/trash_dirs.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::platform {

// Whether an info file's text describes a trashed item: "[Trash Info]" first, then a Path= key.
bool valid_trash_info(std::string_view text);

// The items with a valid info file and their apparent sizes (lstat): links as links, hard links
// once. Orphaned items, stale and unreadable info files count for nothing; a trash folder with a
// problem is skipped. Everything is read through the folders' descriptors.
core::TrashSummary measure_trash(const std::vector<TrashDir>& dirs);

// Empties the trash folders: every item of files/ (orphans too) is removed relative to the held
// files/ folder, never following a link or leaving its file system, and only then its info file;
// info files left without an item go as well. Returns the errors met ("path: reason (os error
// N)"); an item that could not be removed keeps its info file, and a trash folder with a problem
// is left untouched and named among the errors.
std::vector<std::string> empty_trash(const std::vector<TrashDir>& dirs);

} // namespace cindral::platform
