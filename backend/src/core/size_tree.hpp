// What a snapshot of a tree keeps, and what two of them are compared by: the folders' sizes (a
// folder once, as a row naming its parent row) and the large files. Made from a live index, read
// back from the history store, or made from an imported export.
#pragma once

#include "core/explore_index.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace cindral::core {

inline constexpr std::uint32_t kNoFolderRow = UINT32_MAX;

struct SizeFolder {
  std::uint32_t parent = kNoFolderRow; // its parent's row; kNoFolderRow for the root (row 0)
  std::string name;                    // "" for the root
  std::uint64_t apparent = 0;          // itself and everything below it
  std::uint64_t disk = 0;
  std::uint64_t items = 0; // entries below it at any depth
  std::uint32_t depth = 0; // 0 for the root
};

struct SizeFile {
  std::string path; // below the root, '/'-separated ("a/b/big.iso")
  std::uint64_t apparent = 0;
  std::uint64_t disk = 0;
  std::int64_t modified = 0; // seconds since 1970
};

// What was kept of a tree, and by which rule.
struct SizeTreeLimits {
  std::uint64_t folder_bytes = 1024ULL * 1024;    // a folder this large (either measure) is kept...
  std::uint32_t folder_depth = 2;                 // ...and so is every folder this shallow
  std::uint64_t file_bytes = 50ULL * 1024 * 1024; // files this large are kept one by one
};

struct SizeTree {
  std::string root; // the root's path, exact bytes
  std::uint64_t device = 0;
  std::int64_t time = 0; // seconds since 1970, when the build ended
  std::uint64_t apparent = 0;
  std::uint64_t disk = 0;
  std::uint64_t entries = 0;
  // True when small deep folders were left out (a snapshot); false when every folder is here
  // (a live index or an import compared as a whole).
  bool thresholded = true;
  SizeTreeLimits limits;
  std::vector<SizeFolder> folders; // row 0 is the root; a parent's row comes before its children's
  std::vector<SizeFile> large_files;
};

// The folders and large files of a complete index by `limits`. Removed and excluded folders, and
// everything below them, are left out; a mount point is kept as a folder of its own size (zero).
// `thresholded` = false keeps every folder whatever its size.
SizeTree size_tree_of(const ExploreIndex& index, std::int64_t time, const SizeTreeLimits& limits,
                      bool thresholded = true);

// The row's path below the root ("" for the root), '/'-separated.
std::string folder_path(const SizeTree& tree, std::uint32_t row);

} // namespace cindral::core
