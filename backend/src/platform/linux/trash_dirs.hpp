// The freedesktop.org trash layout on Linux: where the home trash and the per-volume trash
// folders are, which of them are safe to use, and descriptors of the ones that are. Every later
// step (listing, reading and writing info files, moving items in, removing them) goes through
// these descriptors: a name swapped in a shared folder after the checks cannot redirect it.
#pragma once

#include "core/places.hpp"
#include "core/posix/unique_fd.hpp"
#include "core/result.hpp"

#include <optional>
#include <string>
#include <vector>

namespace cindral::platform {

struct TrashDir {
  std::string top_dir; // the mount point the trash serves; "" for the home trash
  std::string path;    // the trash folder itself
  std::string files;   // path + "/files": the trashed items
  std::string info;    // path + "/info": one NAME.trashinfo per item
  bool home = false;   // the home trash: Path= keys are absolute, else relative to top_dir
  // files/ and info/, opened without following links and checked to be folders of this user;
  // invalid when that folder does not exist.
  core::UniqueFd files_fd;
  core::UniqueFd info_fd;
  // Why the trash is left alone: files/ or info/ is a link, not a folder or another user's.
  // Empty when it may be read and emptied.
  std::string problem;
};

// Opens the trash folder at `path`: the path up to its parent resolved as given, the folder
// itself, then its files/ and info/, each opened without following a link and checked to be a
// folder of this user. Nothing when `path` is missing or is not such a folder.
std::optional<TrashDir> open_trash_dir(std::string top_dir, const std::string& path, bool home);

// The trash folders that exist and may be read, home trash first, then for each mount point
// `$top/.Trash/$uid` (only when `$top/.Trash` is a real folder, not a link, with the sticky bit,
// owned by root, and `$uid` is a folder, not a link, owned by the user) and `$top/.Trash-$uid`
// (a folder, not a link, owned by the user). Each is opened component by component from the
// mount point with O_NOFOLLOW. Nothing is created. A mount point given twice is listed once.
std::vector<TrashDir> trash_dirs(const core::Places& places,
                                 const std::vector<std::string>& mount_points);

// The home trash, created (0700) with its files/ and info/ folders when missing. Fails when
// Places has no trash folder, the folders cannot be made, or one of them is a link or another
// user's.
core::Result<TrashDir> home_trash_for_put(const core::Places& places);

// The trash of the volume mounted at `top_dir`, held by `top_fd`, for putting an item there:
// `.Trash/$uid` when `.Trash` passes the checks above (the `$uid` folder made 0700 when
// missing), else `.Trash-$uid` (made 0700 when missing). Fails with a reason when neither can be
// used.
core::Result<TrashDir> volume_trash_for_put(int top_fd, const std::string& top_dir);

} // namespace cindral::platform
