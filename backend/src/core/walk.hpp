// The tree walk every storage scan is built on: entries reported depth-first by lstat metadata,
// links never followed below the start, other file systems reported but not entered, entries
// that vanish or cannot be read skipped without a word.
#pragma once

#include "core/timestamp.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace cindral::core {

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
};

struct WalkStats {
  std::uint64_t entries = 0; // entries reported
  std::uint64_t dirs = 0;    // directories opened and read
  std::uint64_t skipped = 0; // entries that vanished or could not be read
  bool stopped = false;      // the callback asked to stop
};

// The start is followed if it is a link; if it is missing or not a directory the walk reports
// nothing below it (only itself with include_start). The callback runs on the calling thread.
WalkStats walk(const std::string& start, const WalkOptions& options,
               const std::function<WalkControl(const WalkEntry&)>& on_entry);

} // namespace cindral::core
