// The folder-size walk: sums what the lean walk reports, so each file costs one stat and
// folders and links none.
#include "core/folder_size.hpp"

#include "core/walk.hpp"

namespace cindral::core {

FolderSize folder_size(const std::string& path, std::uint64_t max_depth,
                       const ExcludedFolders* excluded) {
  FolderSize total;
  WalkOptions options;
  options.max_depth = max_depth;
  options.include_start = true;
  options.metadata_for_all = false;
  options.excluded = excluded;
  walk(path, options, [&total](const WalkEntry& entry) {
    if (entry.kind == EntryKind::File || entry.kind == EntryKind::Other) {
      total.bytes += entry.size;
      ++total.files;
    }
    return WalkControl::Continue;
  });
  return total;
}

} // namespace cindral::core
