// Linux: moving one item to the freedesktop.org trash of its own volume. The .trashinfo is
// claimed with O_EXCL and fully written before the item moves; nothing is ever copied.
#include "core/path_text.hpp"
#include "core/remove_tree.hpp"
#include "platform/linux/trash_dirs.hpp"
#include "platform/trash.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr int kMaxNameAttempts = 10000;

struct Item {
  std::string parent; // canonical folder holding the item
  std::string name;
  std::string path; // parent + "/" + name
  struct stat meta {};
};

core::Error failure(int error) {
  return core::fail(core::os_error_reason(error));
}

core::Result<Item> resolve_item(const std::string& given) {
  std::string path = given;
  if (path.empty()) {
    return failure(ENOENT);
  }
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      return failure(errno);
    }
    path = core::join_path(cwd, path);
  }
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  const auto cut = path.find_last_of('/');
  Item item;
  item.name = path.substr(cut + 1);
  if (item.name.empty() || item.name == "." || item.name == "..") {
    return core::fail("cannot move " + given + " to the trash: it does not name an item");
  }
  const std::string parent = cut == 0 ? "/" : path.substr(0, cut);
  char canonical[PATH_MAX];
  if (realpath(parent.c_str(), canonical) == nullptr) {
    return failure(errno);
  }
  item.parent = canonical;
  item.path = core::join_path(item.parent, item.name);
  if (lstat(item.path.c_str(), &item.meta) != 0) {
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

bool is_mount_root(const std::string& path) {
  struct statx sx {};
  return statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_INO, &sx) == 0 &&
         (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The mount point of the file system holding the canonical folder `folder`.
std::string mount_point_of(const std::string& folder) {
  std::string path = folder;
  const auto dev = device_of(path);
  while (path != "/" && !is_mount_root(path)) {
    const auto cut = path.find_last_of('/');
    std::string up = cut == 0 ? "/" : path.substr(0, cut);
    if (device_of(up) != dev) {
      break;
    }
    path = std::move(up);
  }
  return path;
}

std::string percent_encoded(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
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
std::string trash_name(const std::string& name, int attempt) {
  const std::string suffix = attempt == 0 ? "" : "_" + std::to_string(attempt);
  std::size_t room = kNameMax - kInfoSuffix.size() - suffix.size();
  if (name.size() > room) {
    while (room > 0 && (static_cast<unsigned char>(name[room]) & 0xC0) == 0x80) {
      --room;
    }
    return name.substr(0, room) + suffix;
  }
  return name + suffix;
}

// Writes every byte and closes; any failure answers its errno.
int write_all_and_close(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      close(fd);
      return error;
    }
    done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0 ? 0 : errno;
}

core::Status put_into(const TrashDir& trash, const Item& item, const std::string& info_text) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const std::string name = trash_name(item.name, attempt);
    const std::string info = core::join_path(trash.info, name + std::string(kInfoSuffix));
    const int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      continue;
    }
    if (fd < 0) {
      return core::fail("cannot write the trash information " + info + ": " +
                        core::os_error_reason(errno));
    }
    if (int error = write_all_and_close(fd, info_text); error != 0) {
      unlink(info.c_str());
      return core::fail("cannot write the trash information " + info + ": " +
                        core::os_error_reason(error));
    }
    const std::string target = core::join_path(trash.files, name);
    if (renameat2(AT_FDCWD, item.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return core::Unit{};
    }
    const int error = errno;
    unlink(info.c_str());
    if (error != EEXIST) { // EEXIST: an orphan of that name sits in files/, try the next name
      return failure(error);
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
  const auto parent_dev = device_of(item.parent);
  const dev_t item_dev = S_ISDIR(item.meta.st_mode) ? item.meta.st_dev : parent_dev.value_or(0);
  if (S_ISDIR(item.meta.st_mode) && (item_dev != parent_dev || is_mount_root(item.path))) {
    return failure(EBUSY); // a mount point cannot move
  }
  const bool home = home_trash_device(places.trash_home) == item_dev;
  auto trash =
      home ? home_trash_for_put(places) : volume_trash_for_put(mount_point_of(item.parent));
  if (!trash) {
    return trash.error();
  }
  std::string original = item.path;
  if (!home) {
    const std::string& top = trash.value().top_dir;
    original = original.substr(top == "/" ? 1 : top.size() + 1);
  }
  const std::string info_text = "[Trash Info]\nPath=" + percent_encoded(original) +
                                "\nDeletionDate=" + local_time_now() + "\n";
  return put_into(trash.value(), item, info_text);
}

} // namespace cindral::platform
