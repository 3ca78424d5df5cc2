// What changed between two size trees of one root: per folder the change in both measures, new
// and gone folders, and the large files that are new.
#pragma once

#include "core/size_tree.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace cindral::core {

enum class ChangeStatus : std::uint8_t { Grew, Shrank, New, Gone };

struct FolderChange {
  std::string path; // the newer tree's root joined with the path below it
  ChangeStatus status = ChangeStatus::Grew;
  std::uint64_t apparent_before = 0;
  std::uint64_t apparent_after = 0;
  std::uint64_t disk_before = 0;
  std::uint64_t disk_after = 0;
  std::int64_t apparent_delta = 0;
  std::int64_t disk_delta = 0;
  std::uint32_t depth = 0;
  // New in the newer tree, where the older one left small folders out: it may have been there,
  // under the threshold ("new or under 1 MiB").
  bool maybe_small_before = false;
  // Gone from the newer tree, where the newer one left small folders out: it may still be there,
  // under the threshold ("gone or under 1 MiB").
  bool maybe_small_after = false;
};

struct TreeChanges {
  // Largest |disk_delta| first, then largest |apparent_delta|, then by path; unchanged left out.
  std::vector<FolderChange> changes;
  std::vector<SizeFile> new_large_files; // in the newer tree and not the older, largest first
};

// Folders down to `max_depth` below the root. A folder kept in one tree and left out of the other
// by its threshold counts as the threshold's size would allow (see maybe_small_before); a
// parent's delta is its children's plus its own files'.
TreeChanges compare_trees(const SizeTree& older, const SizeTree& newer, std::uint32_t max_depth);

std::string change_status_name(ChangeStatus status); // grew, shrank, new or gone

} // namespace cindral::core
