// The freedesktop.org trash: an entry is an info file that parses together with the item of the
// same name; emptying removes items before their info files, so an interruption leaves a harmless
// stale info rather than an unlisted item.
#include "platform/linux/trash_report.hpp"

#include "core/path_text.hpp"
#include "core/posix/folder_fd.hpp"
#include "core/remove_tree.hpp"
#include "core/walk.hpp"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";
// Info files are a few lines; anything bigger is not one.
constexpr std::size_t kMaxInfoBytes = std::size_t{64} * 1024;
using FileId = std::pair<std::uint64_t, std::uint64_t>;

bool has_info_suffix(std::string_view name) {
  return name.size() > kInfoSuffix.size() &&
         name.substr(name.size() - kInfoSuffix.size()) == kInfoSuffix;
}

// The text of a regular info file, read through its folder's descriptor without following a
// link; "" for anything else (a link, a FIFO, a file too big to be an info file).
std::string read_info(int info_fd, const std::string& file) {
  core::UniqueFd fd(
      openat(info_fd, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxInfoBytes) {
    return {};
  }
  std::string text(kMaxInfoBytes, '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = read(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  return text;
}

struct InfoFile {
  std::string item; // the item name it describes
  std::string file; // its own name in info/
};

// The regular NAME.trashinfo files of a trash folder's info/.
std::vector<InfoFile> info_files(const TrashDir& dir) {
  std::vector<InfoFile> infos;
  std::vector<std::string> names;
  if (!dir.info_fd.valid() || core::list_names(dir.info_fd.get(), names) != 0) {
    return infos; // a listing cut short is still used: emptying only removes what has no item
  }
  for (auto& name : names) {
    struct stat st {};
    if (has_info_suffix(name) &&
        fstatat(dir.info_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      std::string item = name.substr(0, name.size() - kInfoSuffix.size());
      infos.push_back({std::move(item), std::move(name)});
    }
  }
  return infos;
}

// Whether files/ holds an entry of that name, looked at as a link when it is one.
bool item_exists(const TrashDir& dir, const std::string& name, struct stat& st) {
  return dir.files_fd.valid() &&
         fstatat(dir.files_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether files/ surely holds nothing of that name: a look that fails otherwise keeps the info.
bool item_missing(const TrashDir& dir, const std::string& name) {
  struct stat st {};
  return !dir.files_fd.valid() ||
         (fstatat(dir.files_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
          errno == ENOENT);
}

// A file system object counted once however many names it has.
std::uint64_t count_once(std::uint64_t links, std::uint64_t device, std::uint64_t inode,
                         std::uint64_t size, std::set<FileId>& seen) {
  if (links > 1 && !seen.emplace(device, inode).second) {
    return 0;
  }
  return size;
}

// A folder's size, walked from a descriptor of it: the walk starts at the descriptor's own
// /proc entry, which names exactly the folder opened, not whatever its path names now.
std::uint64_t folder_size(int files_fd, const std::string& name, std::set<FileId>& seen) {
  const core::UniqueFd folder = core::open_child_folder(files_fd, name.c_str());
  if (!folder.valid()) {
    return 0;
  }
  std::uint64_t bytes = 0;
  core::walk("/proc/self/fd/" + std::to_string(folder.get()),
             {.include_start = false, .metadata_for_all = true}, [&](const core::WalkEntry& e) {
               if (e.kind != core::EntryKind::Directory) {
                 bytes += count_once(e.links, e.device, e.inode, e.size, seen);
               }
               return core::WalkControl::Continue;
             });
  return bytes;
}

std::uint64_t item_size(const TrashDir& dir, const std::string& name, const struct stat& st,
                        std::set<FileId>& seen) {
  if (S_ISDIR(st.st_mode)) {
    return folder_size(dir.files_fd.get(), name, seen);
  }
  return count_once(st.st_nlink, st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size),
                    seen);
}

void remove_info(const TrashDir& dir, const InfoFile& info, std::vector<std::string>& errors) {
  if (unlinkat(dir.info_fd.get(), info.file.c_str(), 0) != 0 && errno != ENOENT) {
    errors.push_back(core::os_error_text(core::join_path(dir.info, info.file), errno));
  }
}

void empty_one(const TrashDir& dir, std::vector<std::string>& errors) {
  std::vector<std::string> items;
  if (dir.files_fd.valid()) {
    if (int error = core::list_names(dir.files_fd.get(), items); error != 0) {
      errors.push_back(core::os_error_text(dir.files, error));
    }
  }
  std::set<std::string> kept;
  for (const auto& name : items) {
    auto report = core::remove_tree_at(dir.files_fd.get(), name, core::join_path(dir.files, name));
    if (!report.errors.empty()) {
      errors.insert(errors.end(), report.errors.begin(), report.errors.end());
      kept.insert(name);
    }
  }
  for (const auto& info : info_files(dir)) {
    if (kept.count(info.item) == 0 && item_missing(dir, info.item)) {
      remove_info(dir, info, errors);
    }
  }
}

} // namespace

bool valid_trash_info(std::string_view text) {
  const auto first_end = text.find('\n');
  std::string_view first = text.substr(0, first_end);
  if (!first.empty() && first.back() == '\r') {
    first.remove_suffix(1);
  }
  if (first != "[Trash Info]" || first_end == std::string_view::npos) {
    return false;
  }
  std::size_t at = first_end + 1;
  while (at < text.size()) {
    const auto end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.rfind("Path=", 0) == 0) {
      return line.size() > 5 && line[5] != '\r';
    }
    if (!line.empty() && line.front() == '[') {
      return false; // another group: the trash info group has no Path
    }
    at = end + 1;
  }
  return false;
}

core::TrashSummary measure_trash(const std::vector<TrashDir>& dirs) {
  core::TrashSummary summary;
  std::set<FileId> seen;
  for (const auto& dir : dirs) {
    if (!dir.problem.empty()) {
      continue;
    }
    for (const auto& info : info_files(dir)) {
      struct stat st {};
      if (item_exists(dir, info.item, st) &&
          valid_trash_info(read_info(dir.info_fd.get(), info.file))) {
        ++summary.count;
        summary.size += item_size(dir, info.item, st, seen);
      }
    }
  }
  return summary;
}

std::vector<std::string> empty_trash(const std::vector<TrashDir>& dirs) {
  std::vector<std::string> errors;
  for (const auto& dir : dirs) {
    if (!dir.problem.empty()) {
      errors.push_back(dir.path + ": " + dir.problem + "; left untouched");
      continue;
    }
    empty_one(dir, errors);
  }
  return errors;
}

} // namespace cindral::platform
