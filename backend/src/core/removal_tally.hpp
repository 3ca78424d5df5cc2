// What a removal took away: the apparent bytes, the allocated bytes that left the file system,
// and, when asked, each entry with what went below it. Only the removal engine includes this.
#pragma once

#include "core/remove_tree.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cindral::core {

// What the engine saw of an entry right before it went.
struct GoneEntry {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;      // apparent bytes
  std::uint64_t allocated = 0; // st_blocks x 512, or the allocation size on Windows
  std::uint64_t links = 1;     // names the file had when it was looked at
};

class RemovalTally {
public:
  RemovalTally(RemovalReport& report, const RemoveOptions& options)
      : report_(report), dry_run_(options.dry_run), record_(options.record),
        names_gone_(options.dry_run_names != nullptr ? *options.dry_run_names : own_names_) {}

  // A folder was entered: what goes below it counts towards it until it is closed.
  void open_folder() { below_.push_back({0, 0, report_.entries.size()}); }

  // A non-folder went (would go, in a dry run). It frees its blocks only as its last name: a
  // removal sees the link count drop name by name, a dry run counts the names it would remove.
  void file_went(std::string path, const GoneEntry& entry) {
    std::uint64_t freed = entry.allocated;
    if (entry.links > 1) {
      freed = 0;
      if (dry_run_ && ++names_gone_[{entry.device, entry.inode}] == entry.links) {
        freed = entry.allocated;
      }
    }
    ++report_.removed;
    went(std::move(path), entry, false, entry.size, freed, report_.entries.size());
  }

  // The folder opened last is done with: it went (would go) or it stays. Its own blocks leave
  // with it.
  void close_folder(bool gone, std::string path, const GoneEntry& entry) {
    if (below_.empty()) {
      return;
    }
    const Below below = below_.back();
    below_.pop_back();
    if (gone) {
      ++report_.removed;
      went(std::move(path), entry, true, below.size, below.freed + entry.allocated, below.first);
    }
  }

  // Marks the recorded entries whose folder stayed. A folder's descendants were recorded right
  // before it, so going backwards each topmost folder's range is skipped whole.
  void finish() {
    auto& entries = report_.entries;
    for (std::size_t i = entries.size(); i > 0;) {
      --i;
      entries[i].topmost = true;
      if (entries[i].is_folder) {
        i = first_below_[i];
      }
    }
    first_below_.clear();
  }

private:
  struct Below {
    std::uint64_t size = 0;
    std::uint64_t freed = 0;
    std::size_t first = 0; // the first entry recorded below the folder
  };

  void went(std::string path, const GoneEntry& entry, bool folder, std::uint64_t size,
            std::uint64_t freed, std::size_t first_below) {
    const std::uint64_t own_size = folder ? 0 : entry.size;
    report_.apparent_bytes += own_size;
    report_.freed_bytes += folder ? entry.allocated : freed;
    if (!below_.empty()) {
      below_.back().size += size;
      below_.back().freed += freed;
    }
    if (record_) {
      report_.entries.push_back(
          {std::move(path), entry.device, entry.inode, folder, size, freed, false});
      first_below_.push_back(first_below);
    }
  }

  RemovalReport& report_;
  bool dry_run_;
  bool record_;
  std::vector<Below> below_;
  std::vector<std::size_t> first_below_; // per recorded entry
  DryRunNames own_names_;
  DryRunNames& names_gone_;
};

} // namespace cindral::core
