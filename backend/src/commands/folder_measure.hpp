// A folder measured in full, as du measures it, for the figures that name a folder's size
// (categories, old downloads): apparent and allocated bytes of the folder and everything below
// it, each hard-linked file once, links never followed, other file systems and excluded folders
// never entered. The explore index's parallel walk does the reading; the time it may take is
// bounded, so a huge tree gives a partial figure rather than no answer.
#pragma once

#include "core/excluded_folders.hpp"

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cindral::cmd {

inline constexpr std::chrono::seconds kMeasureBudget{20};

struct FolderMeasure {
  std::uint64_t bytes = 0;      // apparent (st_size), the folders' own included, as du -b
  std::uint64_t disk_bytes = 0; // allocated (st_blocks * 512), as du -B1
  std::uint64_t files = 0;      // names of files and other non-folders that are not links
  bool complete = true;         // false when the budget ran out before every folder was read
};

// The device and inode of files with more than one link already counted; shared by measures that
// add up to one total, so a file linked into two of them counts once, as `du -s A B` counts it.
using CountedFiles = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// `path` (followed if it is a link) measured in full. A path that is a file measures that file;
// one that is missing or cannot be read measures nothing. `excluded`: the identities
// ExcludedFolders::identities gives, sorted. A budget of 0 reads the folder's own listing only.
FolderMeasure measure_folder(const std::string& path,
                             const std::vector<core::FolderIdentity>& excluded,
                             CountedFiles& counted,
                             std::chrono::milliseconds budget = kMeasureBudget);

} // namespace cindral::cmd
