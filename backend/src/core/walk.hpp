// The tree walk every storage scan is built on: entries reported depth-first by lstat metadata,
// links never followed below the start, other file systems reported but not entered, entries
// that vanish or cannot be read skipped, counted and, when asked, passed on with their errno.
#pragma once

#include "core/os_error.hpp"
#include "core/result.hpp"
#include "core/timestamp.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cindral::core {

class ExcludedFolders;

enum class EntryKind { File, Directory, Symlink, Other };

// One entry met by the walk; the views are valid only during the callback.
struct WalkEntry {
  std::string_view path; // start + "/" + names, as built (never canonicalised)
  std::string_view name;
  std::uint64_t depth = 0;           // the start is depth 0, its children 1
  EntryKind kind = EntryKind::Other; // lstat-equivalent: links are Symlink, never followed
  bool other_file_system = false;    // a directory on another device than its parent
  std::uint64_t size = 0;            // st_size (logical length)
  std::uint64_t allocated = 0;       // st_blocks * 512
  FileTime modified, accessed;
  std::uint64_t device = 0, inode = 0, links = 0;
  std::uint32_t uid = 0;
};

// SkipChildren matters only for a directory: it is not opened.
enum class WalkControl { Continue, SkipChildren, Stop };

struct WalkOptions {
  std::uint64_t max_depth = UINT64_MAX; // entries deeper than this are neither reported nor read
  bool include_start = false;           // report the start itself (depth 0) before its children
  // false: directories and links come from the listing alone (path, name, depth, kind; no size,
  // times or ids), which saves a stat each; the size walks and searches need no more. A folder
  // on another file system is still recognised whenever the walk would have entered it.
  bool metadata_for_all = true;
  // Folders neither reported nor entered, judged by the path text the walk builds when it is
  // about to enter one; a start at or below one of them walks nothing. Null: none. Must outlive
  // the walk.
  const ExcludedFolders* excluded = nullptr;
  // Called on the calling thread for every entry counted in `skipped`, with its path and errno:
  // ENOENT for one that vanished, else why it could not be looked at, opened or read to the end.
  // The walk goes on. Null: only counted.
  std::function<void(const OsError&)> on_error = nullptr;
};

struct WalkStats {
  std::uint64_t entries = 0; // entries reported
  std::uint64_t dirs = 0;    // directories opened and read
  std::uint64_t skipped = 0; // entries that vanished or could not be read
  bool stopped = false;      // the callback asked to stop
};

using WalkCallback = std::function<WalkControl(const WalkEntry&)>;

// Depth-first, each folder's entries in the order the file system lists them, each folder entered
// right after it is reported. The start is followed if it is a link (and reported with its
// target's metadata); if it is missing or not a directory nothing below it is reported. The
// callback runs on the calling thread; the walk holds a bounded number of descriptors and no
// recursion however deep the tree is.
WalkStats walk(const std::string& start, const WalkOptions& options, const WalkCallback& on_entry);

// Metadata of one path (links followed when asked), as the walk would report it; the views refer
// into `path`. Empty when the path cannot be examined.
std::optional<WalkEntry> path_metadata(const std::string& path, bool follow_links);

// Lists one folder, one level: every entry with its metadata, links followed when asked (an
// entry whose metadata cannot be had is left out). Fails with the system's text, "<message> (os
// error N)", when the folder itself cannot be opened or read.
Status list_folder(const std::string& path, bool follow_links,
                   const std::function<void(const WalkEntry&)>& on_entry);

} // namespace cindral::core
