// What the walk reports of one entry, taken from a struct stat; shared by the walk and the
// one-level listing.
#pragma once

#include "core/walk.hpp"

#include <sys/stat.h>

namespace cindral::core {

inline EntryKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) {
    return EntryKind::Directory;
  }
  if (S_ISLNK(mode)) {
    return EntryKind::Symlink;
  }
  return S_ISREG(mode) ? EntryKind::File : EntryKind::Other;
}

inline void fill_metadata(WalkEntry& entry, const struct stat& st) {
  entry.kind = kind_of_mode(st.st_mode);
  entry.size = static_cast<std::uint64_t>(st.st_size);
  entry.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
  entry.modified = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  entry.accessed = {st.st_atim.tv_sec, st.st_atim.tv_nsec};
  entry.device = st.st_dev;
  entry.inode = st.st_ino;
  entry.links = st.st_nlink;
  entry.uid = st.st_uid;
}

} // namespace cindral::core
