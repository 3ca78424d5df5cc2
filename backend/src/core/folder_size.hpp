// The size of a folder as the storage views count it: the logical length and number of the files
// within a depth below it; links below the start are not followed, other file systems not entered.
#pragma once

#include <cstdint>
#include <string>

namespace cindral::core {

class ExcludedFolders;

struct FolderSize {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

// Never fails: a missing or unreadable folder counts as empty. A file path measures that file;
// with depth 0 a folder measures nothing. Excluded folders (may be null) are not counted.
FolderSize folder_size(const std::string& path, std::uint64_t max_depth,
                       const ExcludedFolders* excluded = nullptr);

} // namespace cindral::core
