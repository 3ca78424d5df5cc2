// One path's metadata and a one-level listing on POSIX, with the same entry records as the walk.
#include "core/posix/walk_meta.hpp"
#include "core/walk.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace cindral::core {
namespace {

Error os_error(int code) {
  return fail(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

std::string_view last_name(std::string_view path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

struct DirCloser {
  explicit DirCloser(DIR* opened) : dir(opened) {}
  DIR* dir;
  DirCloser(const DirCloser&) = delete;
  DirCloser& operator=(const DirCloser&) = delete;
  ~DirCloser() { ::closedir(dir); }
};

} // namespace

std::optional<WalkEntry> path_metadata(const std::string& path, bool follow_links) {
  struct stat st {};
  const int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(AT_FDCWD, path.c_str(), &st, flags) != 0) {
    return std::nullopt;
  }
  WalkEntry entry;
  fill_metadata(entry, st);
  entry.path = path;
  entry.name = last_name(path);
  return entry;
}

Status list_folder(const std::string& path, bool follow_links,
                   const std::function<void(const WalkEntry&)>& on_entry) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return os_error(errno);
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int code = errno;
    ::close(fd);
    return os_error(code);
  }
  const DirCloser closer{dir};
  std::string entry_path;
  const int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
  for (;;) {
    errno = 0;
    const dirent* raw = ::readdir(dir);
    if (raw == nullptr) {
      return errno == 0 ? Status(Unit{}) : Status(os_error(errno));
    }
    const std::string_view name = raw->d_name;
    struct stat st {};
    if (name == "." || name == ".." || ::fstatat(fd, raw->d_name, &st, flags) != 0) {
      continue;
    }
    entry_path = path;
    if (!entry_path.empty() && entry_path.back() != '/') {
      entry_path.push_back('/');
    }
    entry_path.append(name);
    WalkEntry entry;
    fill_metadata(entry, st);
    entry.depth = 1;
    entry.path = entry_path;
    entry.name = std::string_view(entry_path).substr(entry_path.size() - name.size());
    on_entry(entry);
  }
}

} // namespace cindral::core
