// The freedesktop.org trash layout on Linux: where the home trash and the per-volume trash
// folders are, and which of them are safe to use. Shared by moving to the trash and by
// measuring and emptying it.
#pragma once

#include "core/places.hpp"
#include "core/result.hpp"

#include <string>
#include <vector>

namespace cindral::platform {

struct TrashDir {
  std::string top_dir; // the mount point the trash serves; "" for the home trash
  std::string path;    // the trash folder itself
  std::string files;   // path + "/files": the trashed items
  std::string info;    // path + "/info": one NAME.trashinfo per item
  bool home = false;   // the home trash: Path= keys are absolute, else relative to top_dir
};

// The trash folders that exist and may be read, home trash first, then for each mount point
// `$top/.Trash/$uid` (only when `$top/.Trash` is a real folder, not a link, with the sticky bit,
// and `$uid` is a folder, not a link, owned by the user) and `$top/.Trash-$uid` (a folder, not a
// link, owned by the user). Nothing is created. A mount point given twice is listed once.
std::vector<TrashDir> trash_dirs(const core::Places& places,
                                 const std::vector<std::string>& mount_points);

// The home trash, created (0700) with its files/ and info/ folders when missing. Fails when
// Places has no trash folder or the folders cannot be made.
core::Result<TrashDir> home_trash_for_put(const core::Places& places);

// The trash of the volume mounted at `top_dir` for putting an item there: `.Trash/$uid` when
// `.Trash` passes the checks above (the `$uid` folder made 0700 when missing), else
// `.Trash-$uid` (made 0700 when missing). Fails with a reason when neither can be used.
core::Result<TrashDir> volume_trash_for_put(const std::string& top_dir);

} // namespace cindral::platform
