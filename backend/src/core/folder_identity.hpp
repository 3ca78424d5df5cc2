// Which file-system object a folder is, whatever its path: the device and inode on POSIX, the
// volume serial number and file index on Windows. Excluded folders are known by it, and a folder
// closed for a while is checked against it when it is opened again.
#pragma once

#include <compare>
#include <cstdint>

namespace cindral::core {

struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FolderIdentity&) const = default; // NOLINT(modernize-use-nullptr)
};

} // namespace cindral::core
