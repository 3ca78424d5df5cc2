/*
 * Reads explore index entries for the reports: the size a mode selects, a folder's remaining
 * children sorted largest first, and the words for kinds and marks. Each folder's children are a
 * contiguous id range.
 */
#include "cli/index_view.hpp"

#include "core/os_error.hpp"

#include <algorithm>

namespace cindral::cli {

using core::EntryId;
using core::IndexKind;
using core::IndexMark;

std::uint64_t size_in_mode(const core::IndexEntry& entry, SizeMode mode) {
  return mode == SizeMode::Disk ? entry.disk : entry.size;
}

std::vector<EntryId> children_largest_first(const core::ExploreIndex& index, EntryId id,
                                            SizeMode mode, bool folders_only) {
  std::vector<EntryId> out;
  // Only folders are looked up with index.folder, so other kinds yield no children.
  if (index.entry(id).kind != IndexKind::Folder) {
    return out;
  }
  const auto& folder = index.folder(id);
  if (folder.first_child == core::kNoEntry) {
    return out;
  }
  out.reserve(folder.child_count);
  // Children hold the consecutive ids from first_child, child_count of them.
  for (EntryId child = folder.first_child; child < folder.first_child + folder.child_count;
       ++child) {
    const auto& entry = index.entry(child);
    if (entry.mark != IndexMark::Removed && (!folders_only || entry.kind == IndexKind::Folder)) {
      out.push_back(child);
    }
  }
  std::sort(out.begin(), out.end(), [&](EntryId a, EntryId b) {
    const auto size_a = size_in_mode(index.entry(a), mode);
    const auto size_b = size_in_mode(index.entry(b), mode);
    // Equal sizes fall back to ascending name, so two 4096-byte folders b and a come out a, then
    // b.
    return size_a != size_b ? size_a > size_b : index.name(a) < index.name(b);
  });
  return out;
}

const char* kind_text(IndexKind kind) {
  switch (kind) {
  case IndexKind::File:
    return "file";
  case IndexKind::Folder:
    return "folder";
  case IndexKind::Symlink:
    return "link";
  case IndexKind::Other:
    break;
  }
  return "other";
}

std::string note_text(const core::IndexEntry& entry) {
  switch (entry.mark) {
  case IndexMark::MountPoint:
    return "mount point";
  case IndexMark::Unreadable:
    return "unreadable: " + core::os_error_reason(entry.error);
  case IndexMark::NotRead:
    return "not read";
  case IndexMark::Excluded:
    return "excluded";
  case IndexMark::Removed:
    return "removed";
  case IndexMark::None:
    break;
  }
  // Any mark wins over the hard-link note, and an unmarked entry counted here gives an empty text.
  return entry.counted_elsewhere ? "hard link counted elsewhere" : "";
}

std::uint64_t items_of(const core::ExploreIndex& index, EntryId id) {
  return index.entry(id).kind == IndexKind::Folder ? index.folder(id).items : 0;
}

} // namespace cindral::cli
