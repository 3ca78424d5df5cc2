// POSIX: resolving a folder path one component at a time and listing held folders.
#include "core/posix/folder_fd.hpp"

#include "core/path_text.hpp"
#include "core/posix/folder_records.hpp"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>

namespace cindral::core {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
// Walking down a path needs only search permission on each folder, as the kernel's own
// resolution does; O_PATH descriptors serve as the base of every *at call.
constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
// The kernel's own limit on links met while resolving one path.
constexpr int kMaxLinks = 40;

void push_components(std::string_view text, std::deque<std::string>& queue) {
  std::deque<std::string> parts;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('/', at), text.size());
    const std::string_view part = text.substr(at, end - at);
    if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    at = end + 1;
  }
  queue.insert(queue.begin(), parts.begin(), parts.end());
}

// Reads the link `name` in `dir_fd` if it is one nobody else could have planted: it is looked at
// through a descriptor of the link itself, so the owner checked is that of the text read.
int trusted_link_text(int dir_fd, const char* name, std::string& text) {
  UniqueFd link(openat(dir_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!link.valid() || fstat(link.get(), &st) != 0) {
    return errno;
  }
  if (!S_ISLNK(st.st_mode)) {
    return ENOTDIR;
  }
  if (st.st_uid != 0 && st.st_uid != geteuid()) {
    return EACCES;
  }
  char buffer[PATH_MAX];
  const ssize_t n = readlinkat(link.get(), "", buffer, sizeof buffer);
  if (n < 0) {
    return errno;
  }
  text.assign(buffer, static_cast<std::size_t>(n));
  return text.empty() ? ENOENT : 0;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const auto& part : parts) {
    path.append("/").append(part);
  }
  return path.empty() ? "/" : path;
}

HeldFolder failed(int error) {
  HeldFolder folder;
  folder.error = error;
  return folder;
}

} // namespace

std::string absolute_path(std::string_view path) {
  if (!path.empty() && path.front() == '/') {
    return std::string(path);
  }
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    return {};
  }
  return join_path(cwd, path);
}

HeldFolder open_folder_path(std::string_view path) {
  if (path.empty()) {
    return failed(ENOENT);
  }
  const std::string absolute = absolute_path(path);
  if (absolute.empty()) {
    return failed(errno);
  }
  path = absolute;
  std::deque<std::string> queue;
  push_components(path, queue);
  UniqueFd fd(open("/", kPathFlags));
  std::vector<std::string> parts;
  int links = 0;
  while (!queue.empty()) {
    if (!fd.valid()) {
      return failed(errno);
    }
    const std::string name = std::move(queue.front());
    queue.pop_front();
    if (name == "..") {
      if (!parts.empty()) {
        fd.reset(openat(fd.get(), "..", kPathFlags));
        parts.pop_back();
      }
      continue;
    }
    UniqueFd next(openat(fd.get(), name.c_str(), kPathFlags));
    if (next.valid()) {
      fd = std::move(next);
      parts.push_back(name);
      continue;
    }
    const int error = errno;
    if (error != ELOOP && error != ENOTDIR) {
      return failed(error);
    }
    std::string target;
    if (const int link_error = trusted_link_text(fd.get(), name.c_str(), target); link_error != 0) {
      return failed(link_error == ENOTDIR ? error : link_error);
    }
    if (++links > kMaxLinks) {
      return failed(ELOOP);
    }
    push_components(target, queue);
    if (target.front() == '/') {
      fd.reset(open("/", kPathFlags));
      parts.clear();
    }
  }
  if (!fd.valid()) {
    return failed(errno);
  }
  HeldFolder folder;
  folder.fd = std::move(fd);
  folder.path = joined(parts);
  return folder;
}

UniqueFd open_child_folder(int dir_fd, const char* name) {
  return UniqueFd(openat(dir_fd, name, kFolderFlags));
}

UniqueFd open_child_path(int dir_fd, const char* name) {
  return UniqueFd(openat(dir_fd, name, kPathFlags));
}

int list_names(int dir_fd, std::vector<std::string>& names) {
  // A fresh open of "." has its own read position, unlike a dup of the caller's descriptor.
  const UniqueFd own(openat(dir_fd, ".", kFolderFlags));
  if (!own.valid()) {
    return errno;
  }
  return read_folder(own.get(),
                     [&](const char* name, unsigned char /*type*/) { names.emplace_back(name); });
}

} // namespace cindral::core
