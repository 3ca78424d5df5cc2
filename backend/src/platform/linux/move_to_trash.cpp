// Linux: moving one item to the freedesktop.org trash of its own volume. The .trashinfo is
// claimed with O_EXCL and fully written before the item moves; nothing is ever copied.
#include "core/os_error.hpp"
#include "core/path_text.hpp"
#include "core/posix/folder_fd.hpp"
#include "platform/linux/trash_dirs.hpp"
#include "platform/trash.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr int kMaxNameAttempts = 10000;

struct Item {
  core::HeldFolder parent; // the folder holding the item, with its link-free path
  std::string name;
  std::string path; // parent.path + "/" + name
  struct stat meta {};
};

core::Error failure(int error) {
  return core::fail(core::os_error_reason(error));
}

// The item's folder is opened once (see open_folder_path) and the item looked at relative to
// it without following a link; everything later acts on that descriptor.
core::Result<Item> resolve_item(const std::string& given) {
  if (given.empty()) {
    return failure(ENOENT);
  }
  auto [parent, name] = core::split_parent(given);
  Item item;
  item.name = std::move(name);
  if (item.name.empty() || item.name == "." || item.name == "..") {
    return core::fail("cannot move " + given + " to the trash: it does not name an item");
  }
  item.parent = core::open_folder_path(parent);
  if (!item.parent.fd.valid()) {
    return failure(item.parent.error);
  }
  item.path = core::join_path(item.parent.path, item.name);
  if (fstatat(item.parent.fd.get(), item.name.c_str(), &item.meta, AT_SYMLINK_NOFOLLOW) != 0) {
    return failure(errno);
  }
  return item;
}

std::optional<dev_t> device_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return st.st_dev;
}

// The device the home trash lives on: that of its nearest existing ancestor.
std::optional<dev_t> home_trash_device(const std::string& trash_home) {
  std::string path = trash_home;
  while (!path.empty()) {
    if (auto dev = device_of(path)) {
      return dev;
    }
    const auto cut = path.find_last_of('/');
    path = cut == 0 ? (path == "/" ? "" : "/") : path.substr(0, cut);
  }
  return std::nullopt;
}

struct Look {
  bool ok = false;
  bool mount_root = false;
  dev_t dev = 0;
};

Look look_at(int dir_fd, const char* name, int flags) {
  struct statx sx {};
  Look look;
  look.ok = statx(dir_fd, name, flags | AT_NO_AUTOMOUNT, STATX_INO, &sx) == 0;
  look.mount_root = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  look.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  return look;
}

struct Top {
  core::UniqueFd fd;
  std::string path;
};

// The mount point of the file system holding the held folder, found by climbing through ".."
// from its descriptor, never by resolving a path again.
Top mount_point_of(const core::HeldFolder& folder) {
  Top top{core::open_child_path(folder.fd.get(), "."), folder.path};
  while (top.fd.valid() && top.path != "/") {
    const Look here = look_at(top.fd.get(), "", AT_EMPTY_PATH);
    if (!here.ok || here.mount_root) {
      break;
    }
    core::UniqueFd up = core::open_child_path(top.fd.get(), "..");
    if (!up.valid() || look_at(up.get(), "", AT_EMPTY_PATH).dev != here.dev) {
      break;
    }
    top.fd = std::move(up);
    const auto cut = top.path.find_last_of('/');
    top.path.resize(cut == 0 ? 1 : cut);
  }
  return top;
}

std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// The trash name of attempt n: the item's name, then "_n", cut so that NAME.trashinfo fits
// NAME_MAX; the cut never splits a UTF-8 sequence.
// Built by appending in place: GCC 12 at -O3 misreads `"_" + std::to_string(n)` as an
// overlapping copy (a false -Wrestrict).
std::string trash_name(const std::string& name, int attempt) {
  std::string suffix;
  if (attempt != 0) {
    suffix.push_back('_');
    suffix.append(std::to_string(attempt));
  }
  std::size_t room = kNameMax - kInfoSuffix.size() - suffix.size();
  if (name.size() > room) {
    while (room > 0 && (static_cast<unsigned char>(name[room]) & 0xC0) == 0x80) {
      --room;
    }
  }
  std::string out(name, 0, std::min(room, name.size()));
  out.append(suffix);
  return out;
}

// Writes every byte and closes; any failure answers its errno.
int write_all_and_close(core::UniqueFd fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return n < 0 ? errno : EIO;
    }
    done += static_cast<std::size_t>(n);
  }
  return fd.close();
}

core::Status put_into(const TrashDir& trash, const Item& item, const std::string& info_text) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const std::string name = trash_name(item.name, attempt);
    const std::string info_name = name + std::string(kInfoSuffix);
    core::UniqueFd fd(openat(trash.info_fd.get(), info_name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() && errno == EEXIST) {
      continue;
    }
    const std::string info = core::join_path(trash.info, info_name);
    const int error = fd.valid() ? write_all_and_close(std::move(fd), info_text) : errno;
    if (error != 0) {
      unlinkat(trash.info_fd.get(), info_name.c_str(), 0);
      return core::fail("cannot write the trash information " + info + ": " +
                        core::os_error_reason(error));
    }
    if (renameat2(item.parent.fd.get(), item.name.c_str(), trash.files_fd.get(), name.c_str(),
                  RENAME_NOREPLACE) == 0) {
      return core::Unit{};
    }
    const int rename_error = errno;
    unlinkat(trash.info_fd.get(), info_name.c_str(), 0);
    if (rename_error != EEXIST) { // EEXIST: an orphan of that name sits in files/, try the next
      return failure(rename_error);
    }
  }
  return core::fail("no free name in the trash folder " + trash.path);
}

} // namespace

core::Status move_to_trash(const std::string& path, const core::Places& places) {
  auto resolved = resolve_item(path);
  if (!resolved) {
    return resolved.error();
  }
  const Item& item = resolved.value();
  // Overlay file systems give files another device than their folder; the folder decides.
  const Look parent = look_at(item.parent.fd.get(), "", AT_EMPTY_PATH);
  const bool folder = S_ISDIR(item.meta.st_mode);
  const dev_t item_dev = folder ? item.meta.st_dev : parent.dev;
  if (folder &&
      (item_dev != parent.dev ||
       look_at(item.parent.fd.get(), item.name.c_str(), AT_SYMLINK_NOFOLLOW).mount_root)) {
    return failure(EBUSY); // a mount point cannot move
  }
  const bool home = home_trash_device(places.trash_home) == item_dev;
  Top top;
  if (!home) {
    top = mount_point_of(item.parent);
    if (!top.fd.valid()) {
      return failure(errno);
    }
  }
  auto trash = home ? home_trash_for_put(places) : volume_trash_for_put(top.fd.get(), top.path);
  if (!trash) {
    return trash.error();
  }
  std::string original = item.path;
  if (!home) {
    original = original.substr(top.path == "/" ? 1 : top.path.size() + 1);
  }
  const std::string info_text = "[Trash Info]\nPath=" + core::percent_encoded(original) +
                                "\nDeletionDate=" + local_time_now() + "\n";
  return put_into(trash.value(), item, info_text);
}

} // namespace cindral::platform
