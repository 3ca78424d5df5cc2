// What removal needs to know of a folder beyond its path text: whether a file system is mounted
// there, and which folder it is whatever path reaches it (a bind mount shows one folder at two
// paths).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cindral::platform {

// True when `path` itself (not followed if it is a link) is where a file system is mounted: the
// root of a volume, a bind mount, or a folder on another device than its parent. False for
// anything that cannot be looked at.
bool is_mount_point(const std::string& path);

// The identity of the folder at `path` (not followed if it is a link): equal for two paths that
// reach the same folder. Nothing for a link, a non-folder or what cannot be looked at.
struct FolderId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FolderId&) const = default;
};
std::optional<FolderId> folder_id(const std::string& path);

} // namespace cindral::platform
