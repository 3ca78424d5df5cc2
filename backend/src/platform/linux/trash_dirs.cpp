// Linux: finding, checking and creating the freedesktop.org trash folders.
#include "platform/linux/trash_dirs.hpp"

#include "core/path_text.hpp"
#include "core/remove_tree.hpp"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

std::string uid_text() {
  return std::to_string(getuid());
}

TrashDir make_trash_dir(std::string top_dir, std::string path, bool home) {
  TrashDir dir;
  dir.top_dir = std::move(top_dir);
  dir.files = core::join_path(path, "files");
  dir.info = core::join_path(path, "info");
  dir.path = std::move(path);
  dir.home = home;
  return dir;
}

// A folder that is not a link and belongs to the user.
bool is_own_folder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// `$top/.Trash` may serve every user only as a real, sticky folder.
bool shared_trash_is_safe(const std::string& top_dir) {
  struct stat st {};
  const std::string shared = core::join_path(top_dir, ".Trash");
  return lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
}

// mkdir that accepts an existing entry; the caller checks what is there.
int make_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
    return 0;
  }
  return errno;
}

std::string reason(std::string_view what, int error) {
  return std::string(what) + ": " + core::os_error_reason(error);
}

// files/ and info/ made when missing; neither may be a link or another user's.
core::Result<TrashDir> with_subfolders(TrashDir dir) {
  for (const auto* sub : {&dir.files, &dir.info}) {
    if (int error = make_folder(*sub); error != 0) {
      return core::fail(reason("cannot create the trash folder " + *sub, error));
    }
    if (!is_own_folder(*sub)) {
      return core::fail("the trash folder " + *sub + " is not a folder of this user");
    }
  }
  return dir;
}

int make_folder_with_parents(const std::string& path) {
  for (std::size_t cut = path.find('/', 1); cut != std::string::npos;
       cut = path.find('/', cut + 1)) {
    if (int error = make_folder(path.substr(0, cut)); error != 0) {
      return error;
    }
  }
  return make_folder(path);
}

} // namespace

std::vector<TrashDir> trash_dirs(const core::Places& places,
                                 const std::vector<std::string>& mount_points) {
  std::vector<TrashDir> dirs;
  struct stat st {};
  if (!places.trash_home.empty() && stat(places.trash_home.c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    dirs.push_back(make_trash_dir("", places.trash_home, true));
  }
  std::vector<std::string> seen;
  for (const auto& top : mount_points) {
    if (std::find(seen.begin(), seen.end(), top) != seen.end()) {
      continue;
    }
    seen.push_back(top);
    const std::string per_user = core::join_path(core::join_path(top, ".Trash"), uid_text());
    if (shared_trash_is_safe(top) && is_own_folder(per_user)) {
      dirs.push_back(make_trash_dir(top, per_user, false));
    }
    const std::string own = core::join_path(top, ".Trash-" + uid_text());
    if (is_own_folder(own)) {
      dirs.push_back(make_trash_dir(top, own, false));
    }
  }
  return dirs;
}

core::Result<TrashDir> home_trash_for_put(const core::Places& places) {
  if (places.trash_home.empty()) {
    return core::fail("there is no home trash folder (no home folder)");
  }
  if (int error = make_folder_with_parents(places.trash_home); error != 0) {
    return core::fail(reason("cannot create the trash folder " + places.trash_home, error));
  }
  return with_subfolders(make_trash_dir("", places.trash_home, true));
}

core::Result<TrashDir> volume_trash_for_put(const std::string& top_dir) {
  if (shared_trash_is_safe(top_dir)) {
    const std::string per_user = core::join_path(core::join_path(top_dir, ".Trash"), uid_text());
    if (make_folder(per_user) == 0 && is_own_folder(per_user)) {
      auto dir = with_subfolders(make_trash_dir(top_dir, per_user, false));
      if (dir) {
        return dir;
      }
    }
  }
  const std::string own = core::join_path(top_dir, ".Trash-" + uid_text());
  struct stat before {};
  const bool existed = lstat(own.c_str(), &before) == 0;
  if (int error = make_folder(own); error != 0) {
    return core::fail(reason("no usable trash folder on the volume mounted at " + top_dir, error));
  }
  if (!is_own_folder(own)) {
    if (!existed) {
      rmdir(own.c_str()); // made with another owner, as on file systems without owners
    }
    return core::fail("no usable trash folder on the volume mounted at " + top_dir + ": " + own +
                      " is not a folder of this user");
  }
  return with_subfolders(make_trash_dir(top_dir, own, false));
}

} // namespace cindral::platform
