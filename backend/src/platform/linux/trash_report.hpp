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

// The path an info file's text gives for its item, percent-decoded to the original bytes: as
// written in the home trash, below `top_dir` in a volume's trash. "" when the text is not valid.
std::string trash_info_original(std::string_view text, const TrashDir& dir);

// The items with a valid info file, with their apparent sizes (lstat: links as links) and their
// allocated bytes, a file with several names once in the whole listing; and the info files
// whose item is surely missing. Orphaned items and unreadable info files are not listed; a
// trash folder with a problem is skipped. Everything is read through the folders' descriptors.
core::TrashListing list_trash(const std::vector<TrashDir>& dirs);

// The listing's count and sizes.
core::TrashSummary measure_trash(const std::vector<TrashDir>& dirs);

// Removes the listed items of `dirs` that are still the items listed (same device and inode,
// looked at by the removal engine itself), each relative to its held files/ folder, never
// following a link or leaving its file system, and only then its info file (if it is still the
// one listed); then the listed stale info files that still have no item. Nothing else in the
// trash is touched: orphans, items trashed since the listing, items that took a listed name.
// Errors read "path: reason (os error N)"; an item that could not be removed whole keeps its
// info file, and a trash folder with a problem is left untouched and named among the errors.
core::DeleteResult remove_listed_trash(const std::vector<TrashDir>& dirs,
                                       const core::TrashListing& listing);

} // namespace cindral::platform
