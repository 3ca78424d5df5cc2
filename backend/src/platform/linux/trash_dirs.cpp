// Linux: finding, checking, creating and opening the freedesktop.org trash folders.
#include "platform/linux/trash_dirs.hpp"

#include "core/os_error.hpp"
#include "core/path_text.hpp"
#include "core/posix/folder_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

// Who a trash folder must belong to: the user, or (the shared `$top/.Trash`) root with the
// sticky bit, so that nobody but root can swap the per-user folders inside it.
enum class Owner { User, RootSticky };

// Callers test fd first, then error: ENOENT means the entry is simply absent, while a folder that
// opened but was refused by owner or mode keeps error at 0 and only fills why.
struct Checked {
  core::UniqueFd fd; // valid only when every check passed
  int error = 0;     // errno of a failed open; ENOENT: there is nothing of that name
  std::string why;   // what is wrong, when fd is invalid
};

// The real uid in decimal, used both as the `.Trash/$uid` folder name and in `.Trash-$uid`.
std::string uid_text() {
  return std::to_string(getuid());
}

// ENOTDIR or ELOOP from the open can mean a link or a non-folder, so a second look that does not
// follow links tells which; if that look now finds a folder, the entry changed between the two
// calls. Any other error, or a failed look, falls back to the system's text for the errno.
std::string why_not_opened(int dir_fd, const char* name, int error) {
  struct stat st {};
  if ((error == ENOTDIR || error == ELOOP) &&
      fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) {
      return "was swapped while it was opened"; // a link then, a folder again now
    }
    return S_ISLNK(st.st_mode) ? "is a link" : "is not a folder";
  }
  return core::os_error_reason(error);
}

// An empty answer means accepted. For RootSticky both checks must pass: a root-owned folder with
// mode 0777 but no sticky bit gets "has no sticky bit".
std::string why_refused(const struct stat& st, Owner owner) {
  if (owner == Owner::User) {
    return st.st_uid == getuid() ? "" : "belongs to another user";
  }
  if (st.st_uid != 0) {
    return "is not owned by root";
  }
  return (st.st_mode & S_ISVTX) != 0 ? "" : "has no sticky bit";
}

// The folder `name` of the held folder, opened without following a link and checked.
Checked open_checked(int dir_fd, const std::string& name, Owner owner) {
  // errno is taken right after the failed open or fstat, before anything else can change it. The
  // reset drops a descriptor that opened but could not be checked, so only a fully checked folder
  // leaves this function.
  Checked checked;
  checked.fd = core::open_child_folder(dir_fd, name.c_str());
  struct stat st {};
  if (!checked.fd.valid() || fstat(checked.fd.get(), &st) != 0) {
    checked.error = errno;
    checked.why = why_not_opened(dir_fd, name.c_str(), checked.error);
    checked.fd.reset();
    return checked;
  }
  checked.why = why_refused(st, owner);
  if (!checked.why.empty()) {
    checked.fd.reset();
  }
  return checked;
}

// path is moved last because files and info are built from it first.
TrashDir named(std::string top_dir, std::string path, bool home) {
  TrashDir dir;
  dir.top_dir = std::move(top_dir);
  dir.files = core::join_path(path, "files");
  dir.info = core::join_path(path, "info");
  dir.path = std::move(path);
  dir.home = home;
  return dir;
}

// files/ and info/ for reading and emptying: a missing one stays invalid, anything else that is
// wrong leaves the whole trash folder alone.
TrashDir with_subfolders_for_reading(TrashDir dir, int trash_fd) {
  // A missing subfolder just stays invalid and the loop goes on; any other failure clears both
  // descriptors, including a files/ already opened, so a non-empty problem always means neither is
  // held.
  for (auto [name, fd] : {std::pair{"files", &dir.files_fd}, std::pair{"info", &dir.info_fd}}) {
    Checked checked = open_checked(trash_fd, name, Owner::User);
    if (checked.fd.valid()) {
      *fd = std::move(checked.fd);
    } else if (checked.error != ENOENT) {
      dir.problem = std::string(name) + "/ " + checked.why;
      dir.files_fd.reset();
      dir.info_fd.reset();
      break;
    }
  }
  return dir;
}

// mkdirat that accepts an existing entry; the caller checks what is there. Answers 0 or errno.
int make_child(int dir_fd, const std::string& name) {
  // EEXIST counts as success even when the entry is a file or a link; the open_checked that
  // follows is what refuses those.
  return mkdirat(dir_fd, name.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

std::string reason(std::string_view what, int error) {
  return std::string(what) + ": " + core::os_error_reason(error);
}

// files/ and info/ made when missing; neither may be a link or another user's.
core::Result<TrashDir> with_subfolders_for_put(TrashDir dir, int trash_fd) {
  // Unlike the reading path, each subfolder is created before it is checked, and any failure fails
  // the whole trash rather than leaving one descriptor invalid.
  for (auto [name, fd] : {std::pair{"files", &dir.files_fd}, std::pair{"info", &dir.info_fd}}) {
    const std::string path = core::join_path(dir.path, name);
    if (int error = make_child(trash_fd, name); error != 0) {
      return core::fail(reason("cannot create the trash folder " + path, error));
    }
    Checked checked = open_checked(trash_fd, name, Owner::User);
    if (!checked.fd.valid()) {
      return core::fail("the trash folder " + path + " " + checked.why);
    }
    *fd = std::move(checked.fd);
  }
  return dir;
}

// Makes every prefix ending before a '/', then the whole path: for "/home/u/.local" it tries
// "/home", "/home/u", then "/home/u/.local", and existing ones pass through EEXIST. The search
// starts at index 1, so the root "/" itself is never tried.
int make_folder_with_parents(const std::string& path) {
  for (std::size_t cut = 0; cut != std::string::npos;) {
    cut = path.find('/', cut + 1);
    const std::string prefix = path.substr(0, cut);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return errno;
    }
  }
  return 0;
}

// O_PATH and no O_NOFOLLOW: links along this path are followed, and the descriptor only anchors
// the checked *at opens that come after it.
core::UniqueFd open_as_given(const std::string& path) {
  return core::UniqueFd(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

// Only the last component and the two subfolders are checked; the parent is taken as given. A
// failure there gives nothing, while a bad files/ or info/ still gives a TrashDir whose problem is
// set.
std::optional<TrashDir> open_trash_dir(std::string top_dir, const std::string& path, bool home) {
  const core::ParentAndName where = core::split_parent(path);
  const core::UniqueFd parent = open_as_given(where.parent);
  if (!parent.valid() || where.name.empty()) {
    return std::nullopt;
  }
  Checked trash = open_checked(parent.get(), where.name, Owner::User);
  if (!trash.fd.valid()) {
    return std::nullopt;
  }
  return with_subfolders_for_reading(named(std::move(top_dir), path, home), trash.fd.get());
}

std::vector<TrashDir> trash_dirs(const core::Places& places,
                                 const std::vector<std::string>& mount_points) {
  std::vector<TrashDir> dirs;
  if (!places.trash_home.empty()) {
    if (auto home = open_trash_dir("", places.trash_home, true)) {
      dirs.push_back(std::move(*home));
    }
  }
  // Linear search over the mounts seen so far keeps each mount point to one pass, so its trash
  // folders are not listed twice.
  std::vector<std::string> seen;
  for (const auto& top : mount_points) {
    if (std::find(seen.begin(), seen.end(), top) != seen.end()) {
      continue;
    }
    seen.push_back(top);
    const core::UniqueFd top_fd = open_as_given(top);
    if (!top_fd.valid()) {
      continue;
    }
    // A `.Trash` that fails its checks only skips `.Trash/$uid`; `.Trash-$uid` is still tried, so
    // one mount can give two entries.
    const Checked shared = open_checked(top_fd.get(), ".Trash", Owner::RootSticky);
    if (shared.fd.valid()) {
      const Checked mine = open_checked(shared.fd.get(), uid_text(), Owner::User);
      if (mine.fd.valid()) {
        // This text is only for names and reports; all access goes through mine.fd.
        const std::string path = core::join_path(core::join_path(top, ".Trash"), uid_text());
        dirs.push_back(with_subfolders_for_reading(named(top, path, false), mine.fd.get()));
      }
    }
    const std::string own_name = ".Trash-" + uid_text();
    const Checked own = open_checked(top_fd.get(), own_name, Owner::User);
    if (own.fd.valid()) {
      dirs.push_back(with_subfolders_for_reading(named(top, core::join_path(top, own_name), false),
                                                 own.fd.get()));
    }
  }
  return dirs;
}

core::Result<TrashDir> home_trash_for_put(const core::Places& places) {
  if (places.trash_home.empty()) {
    return core::fail("there is no home trash folder (no home folder)");
  }
  const core::ParentAndName where = core::split_parent(places.trash_home);
  // Missing parents are made 0700; existing ones are left as they are.
  if (int error = make_folder_with_parents(where.parent); error != 0) {
    return core::fail(reason("cannot create the trash folder " + places.trash_home, error));
  }
  const core::UniqueFd parent = open_as_given(where.parent);
  // When the parent cannot be opened, errno still holds the failure of that open.
  int error = parent.valid() ? make_child(parent.get(), where.name) : errno;
  if (error != 0) {
    return core::fail(reason("cannot create the trash folder " + places.trash_home, error));
  }
  Checked trash = open_checked(parent.get(), where.name, Owner::User);
  if (!trash.fd.valid()) {
    return core::fail("the trash folder " + places.trash_home + " " + trash.why);
  }
  return with_subfolders_for_put(named("", places.trash_home, true), trash.fd.get());
}

// The result of make_child is ignored because open_checked reports what is actually there. Any
// failure under `.Trash`, including its subfolders, falls through quietly to `.Trash-$uid`.
core::Result<TrashDir> volume_trash_for_put(int top_fd, const std::string& top_dir) {
  const Checked shared = open_checked(top_fd, ".Trash", Owner::RootSticky);
  if (shared.fd.valid()) {
    (void)make_child(shared.fd.get(), uid_text());
    const Checked mine = open_checked(shared.fd.get(), uid_text(), Owner::User);
    if (mine.fd.valid()) {
      const std::string path = core::join_path(core::join_path(top_dir, ".Trash"), uid_text());
      auto dir = with_subfolders_for_put(named(top_dir, path, false), mine.fd.get());
      if (dir) {
        return dir;
      }
    }
  }
  const std::string own_name = ".Trash-" + uid_text();
  const std::string own = core::join_path(top_dir, own_name);
  // created records whether this call made the folder, so that only a folder it made is removed
  // when the checks refuse it; an existing folder of another owner is left in place.
  const bool created = mkdirat(top_fd, own_name.c_str(), 0700) == 0;
  if (!created && errno != EEXIST) {
    return core::fail(reason("no usable trash folder on the volume mounted at " + top_dir, errno));
  }
  const Checked checked = open_checked(top_fd, own_name, Owner::User);
  if (!checked.fd.valid()) {
    if (created) {
      unlinkat(top_fd, own_name.c_str(), AT_REMOVEDIR); // made with another owner, as on FAT
    }
    return core::fail("no usable trash folder on the volume mounted at " + top_dir + ": " + own +
                      " " + checked.why);
  }
  return with_subfolders_for_put(named(top_dir, own, false), checked.fd.get());
}

} // namespace cindral::platform
