// FileInfo building shared by the large-file, old-downloads and duplicate searches.
#include "core/file_info.hpp"

#include "core/timestamp.hpp"
#include "core/unicode.hpp"

namespace cindral::core {

std::string extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  // Example: "a.tar.gz" gives "gz", while ".bashrc" (its only dot opens the name) and "notes."
  // (ends with a dot) both give "".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
    return "";
  }
  return to_lower_full(name.substr(dot + 1));
}

std::string file_id_text(std::uint64_t device, std::uint64_t inode) {
  return std::to_string(device) + ":" + std::to_string(inode);
}

FileInfo file_info(const WalkEntry& entry, AccessTime accessed) {
  FileInfo info;
  info.path = entry.path;
  info.name = entry.name;
  info.size = entry.size;
  info.disk_size = entry.allocated;
  info.modified = timestamp_text(entry.modified);
  // With AccessTime::Empty the accessed field is left as the record's default.
  if (accessed == AccessTime::Filled) {
    info.accessed = timestamp_text(entry.accessed);
  }
  info.ext = extension_of(entry.name);
  info.sparse = is_sparse(entry.size, entry.allocated);
  // An inode of 0 means the walk had no identity for the entry, so file_id stays "" for
  // fill_identity to complete.
  if (entry.inode != 0) {
    info.file_id = file_id_text(entry.device, entry.inode);
  }
  return info;
}

void fill_identity(FileInfo& info) {
  const auto meta = path_metadata(info.path, false);
  // A folder, a link, a size unlike the recorded one or a zero inode means the path no longer
  // shows the recorded file, so the record keeps its walk values.
  if (!meta || meta->kind == EntryKind::Directory || meta->kind == EntryKind::Symlink ||
      meta->size != info.size || meta->inode == 0) {
    return;
  }
  // Sparse is recomputed from the fresh size and allocation, not from the walk's estimate.
  info.disk_size = meta->allocated;
  info.sparse = is_sparse(meta->size, meta->allocated);
  info.file_id = file_id_text(meta->device, meta->inode);
}

} // namespace cindral::core
