// The removal engine: deletes a file, a link or a folder with everything in it without ever
// following a link or leaving the file system it starts on. Shared by permanent deletion, temp
// and cache cleaning and trash emptying.
#pragma once

#include "core/os_error.hpp"
#include "core/timestamp.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cindral::core {

// One entry a removal took away (or, in a dry run, would take away), when entries are recorded.
struct RemovedEntry {
  std::string path; // the start's path text joined with the names below it
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool is_folder = false;
  std::uint64_t size = 0;      // apparent bytes of its non-folders, what went below it included
  std::uint64_t disk_size = 0; // allocated bytes that left with it and with what went below it
  bool topmost = false;        // the folder holding it stayed (or it is the start)
};

struct RemovalReport {
  std::uint64_t removed = 0; // entries removed: files, links and folders, the start included
  // Allocated bytes (st_blocks x 512) that left the file system: every removed folder's own, and
  // a non-folder's when the name removed was its last (a file that keeps another link frees
  // nothing until its last name goes).
  std::uint64_t freed_bytes = 0;
  std::uint64_t apparent_bytes = 0; // apparent sizes (lstat) of the removed non-folders
  // With RemoveOptions::record, every entry that went, each folder after what went below it.
  std::vector<RemovedEntry> entries;
  std::vector<OsError> failures; // in the order met
  // The failures' messages, in the same order, for callers that only pass them on.
  std::vector<std::string> errors;
  bool start_removed = false; // the start itself is gone (never with remove_start = false)
  int first_error = 0;        // the errno of the first failure, 0 when there was none
  // The errno for which the start itself could not be looked at, opened, listed or removed (a
  // link or a non-folder given to empty, a mount point, a missing start); 0 when it was not.
  int start_error = 0;

  void add(OsError failure) {
    first_error = first_error != 0 ? first_error : failure.code;
    errors.push_back(failure.message());
    failures.push_back(std::move(failure));
  }
};

// The names a dry run would remove of each file that has several, by device and inode.
using DryRunNames = std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t>;

// What the per-entry filter sees of an entry, from the one look the engine takes at it anyway.
struct RemovalCandidate {
  std::string_view path; // the start's path text joined with the names below it
  bool is_folder = false;
  std::uint32_t uid = 0;
  FileTime modified; // modification time
  FileTime changed;  // status-change time
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool start = false; // the start itself (asked only with RemoveOptions::ask_about_start)
};

struct RemoveOptions {
  bool remove_start = true; // false: empty the folder, keep it
  // Folders the user owns but may not write to (a read-only tree such as a module cache) are
  // made writable when an entry in them cannot be removed otherwise.
  bool make_writable = false;
  // Per-entry filter; null removes everything. When set it is asked about every entry below the
  // start (never the start itself) before that entry is touched: a folder is asked when first
  // looked at, before any of its children, since removing children changes the folder's times.
  //  - A file or link refused is kept silently: no error, not counted in the report.
  //  - A folder refused is still entered and its allowed children removed; the folder stays.
  //  - A folder that still holds something after its children were dealt with stays silently,
  //    and so do its ancestors and, for remove_start = true, the start (start_removed = false).
  // removed and the byte counts count exactly the entries that went.
  std::function<bool(const RemovalCandidate&)> may_remove = nullptr;
  // The filter is asked about the start too, from the engine's own look at it: a start refused
  // is kept as a refused entry below it would be (a folder still loses its allowed children).
  bool ask_about_start = false;
  // Everything is decided as for a removal (the same walk, the same looks, the same filter) but
  // nothing is removed, made writable or unlinked: the report says what would go. A folder would
  // go only when everything in it would. Failures to remove cannot be foreseen; failures to
  // look or to enter are reported as the removal would meet them.
  bool dry_run = false;
  // Fill RemovalReport::entries.
  bool record = false;
  // A dry run foretells a file's blocks as freed by its last name it would remove. A dry run made
  // of several calls (one per entry of a folder) keeps that count here, so a file whose names
  // are met in different calls counts once, in the call that meets the last. Null: this call's.
  DryRunNames* dry_run_names = nullptr;
  // Test hook: called with a folder's path text after its names were read and before any of
  // them is acted on, so a test can swap or remove entries in that window.
  std::function<void(std::string_view folder)> after_listing = nullptr;
};

// Removes `path` (or, with remove_start = false, everything inside it).
//  - The folder holding the start is opened from the path text; on POSIX one component at a time
//    without following a link that another user could have planted (only links of root or of
//    this process's user are followed; any other fails the start with EACCES). The start is then
//    handled as by remove_tree_at.
//  - The start is resolved once without following it: a link is removed as a link; with
//    remove_start = false a start that is a link or not a folder is refused with an error and
//    nothing is touched.
//  - A start that is a mount point (or the root of a volume) is refused with an error. Below the
//    start, a folder on another file system (a mount point) is never entered: it is reported and
//    kept, and so are the folders above it.
//  - Every folder is entered relative to its parent without following a link and every removal
//    names its entry relative to its parent (on Windows through a handle on the entry looked
//    at), so a folder swapped for a link mid-way only loses the link. No recursion and a bounded
//    number of open folders at any depth.
//  - An entry that vanished meanwhile counts as gone; any other failure is recorded with the
//    entry's path and reason, and its siblings are still removed.
RemovalReport remove_tree(const std::string& path, const RemoveOptions& options = {});

// Options that remove the start (and what is in it) only while it is still the entry listed
// earlier as `device` and `inode`: the engine's own look at the start decides, so a name that now
// holds another entry keeps it whole, folder or not. One set of options serves one removal.
RemoveOptions only_the_listed_item(std::uint64_t device, std::uint64_t inode);

#ifndef _WIN32
// Removes the entry `name` of the folder held by `parent_fd` (borrowed, never closed), as
// remove_tree does below its start's parent; nothing is resolved by path. `name` must be one
// component (no '/', not "." or ".."), else EINVAL. `display_path` is the text the errors and
// the filter's paths begin with.
RemovalReport remove_tree_at(int parent_fd, std::string_view name, std::string_view display_path,
                             const RemoveOptions& options = {});
#endif

} // namespace cindral::core
