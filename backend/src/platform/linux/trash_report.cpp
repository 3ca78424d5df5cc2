// The freedesktop.org trash: an entry is an info file that parses together with the item of the
// same name; emptying removes the listed items before their info files, so an interruption
// leaves a harmless stale info rather than an unlisted item.
#include "platform/linux/trash_report.hpp"

#include "core/path_text.hpp"
#include "core/posix/folder_fd.hpp"
#include "core/remove_tree.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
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
  std::uint64_t inode = 0;
};

// The regular NAME.trashinfo files of a trash folder's info/.
std::vector<InfoFile> info_files(const TrashDir& dir) {
  std::vector<InfoFile> infos;
  std::vector<std::string> names;
  if (!dir.info_fd.valid() || core::list_names(dir.info_fd.get(), names) != 0) {
    return infos; // a listing cut short is still used: only what it named is ever touched
  }
  for (auto& name : names) {
    struct stat st {};
    if (has_info_suffix(name) &&
        fstatat(dir.info_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      std::string item = name.substr(0, name.size() - kInfoSuffix.size());
      infos.push_back({std::move(item), std::move(name), static_cast<std::uint64_t>(st.st_ino)});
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

struct Sizes {
  std::uint64_t size = 0;
  std::uint64_t disk = 0;
};

// A file system object counted once however many names it has.
Sizes count_once(std::uint64_t links, std::uint64_t device, std::uint64_t inode, Sizes sizes,
                 std::set<FileId>& seen) {
  if (links > 1 && !seen.emplace(device, inode).second) {
    return {};
  }
  return sizes;
}

Sizes sizes_of(const struct stat& st) {
  return {S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size),
          static_cast<std::uint64_t>(st.st_blocks) * 512};
}

// A folder's sizes, walked from a descriptor of it: the walk starts at the descriptor's own
// /proc entry, which names exactly the folder opened, not whatever its path names now.
// Folders' own blocks count on disk, as du counts them.
Sizes folder_sizes(int files_fd, const std::string& name, const struct stat& st,
                   std::set<FileId>& seen) {
  Sizes total{0, sizes_of(st).disk};
  const core::UniqueFd folder = core::open_child_folder(files_fd, name.c_str());
  if (!folder.valid()) {
    return total;
  }
  core::walk("/proc/self/fd/" + std::to_string(folder.get()),
             {.include_start = false, .metadata_for_all = true}, [&](const core::WalkEntry& e) {
               const bool is_folder = e.kind == core::EntryKind::Directory;
               const Sizes one = count_once(e.links, e.device, e.inode,
                                            {is_folder ? 0 : e.size, e.allocated}, seen);
               total.size += one.size;
               total.disk += one.disk;
               return core::WalkControl::Continue;
             });
  return total;
}

Sizes item_sizes(const TrashDir& dir, const std::string& name, const struct stat& st,
                 std::set<FileId>& seen) {
  if (S_ISDIR(st.st_mode)) {
    return folder_sizes(dir.files_fd.get(), name, st, seen);
  }
  return count_once(st.st_nlink, st.st_dev, st.st_ino, sizes_of(st), seen);
}

std::string percent_decoded(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
      return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The value of the first Path= key of the "[Trash Info]" group, without a line's '\r'; nothing
// when the text is not an info file or the group has no Path.
std::optional<std::string_view> info_path_value(std::string_view text) {
  const auto first_end = text.find('\n');
  std::string_view first = text.substr(0, first_end);
  if (!first.empty() && first.back() == '\r') {
    first.remove_suffix(1);
  }
  if (first != "[Trash Info]" || first_end == std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t at = first_end + 1;
  while (at < text.size()) {
    const auto end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (line.rfind("Path=", 0) == 0) {
      line.remove_prefix(5);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      return line;
    }
    if (!line.empty() && line.front() == '[') {
      return std::nullopt; // another group: the trash info group has no Path
    }
    at = end + 1;
  }
  return std::nullopt;
}

// Removes the info file if it is still the one listed; its blocks count as freed.
void remove_info(const TrashDir& dir, const std::string& info, std::uint64_t inode,
                 core::DeleteResult& result) {
  struct stat st {};
  if (fstatat(dir.info_fd.get(), info.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      static_cast<std::uint64_t>(st.st_ino) != inode) {
    return; // gone, or another info file took its name
  }
  if (unlinkat(dir.info_fd.get(), info.c_str(), 0) == 0) {
    result.freed_space += st.st_nlink == 1 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
  } else if (errno != ENOENT) {
    result.errors.push_back(core::os_error_text(core::join_path(dir.info, info), errno));
  }
}

// The item, if the removal engine's own look finds it to be the one listed: a name that now
// holds another item keeps it whole, folder or not.
void remove_item(const TrashDir& dir, const core::TrashItem& item, core::DeleteResult& result) {
  const auto report =
      core::remove_tree_at(dir.files_fd.get(), item.name, core::join_path(dir.files, item.name),
                           core::only_the_listed_item(item.device, item.inode));
  result.freed_space += report.freed_bytes;
  result.errors.insert(result.errors.end(), report.errors.begin(), report.errors.end());
  if (report.start_removed && report.errors.empty()) {
    ++result.deleted_count;
    remove_info(dir, item.info, item.info_inode, result);
  }
}

// The trash folder of that path, or null when it is not among the ones open now.
const TrashDir* trash_dir_at(const std::vector<TrashDir>& dirs, const std::string& path) {
  const auto found =
      std::find_if(dirs.begin(), dirs.end(), [&](const TrashDir& dir) { return dir.path == path; });
  return found == dirs.end() ? nullptr : &*found;
}

// A listed trash folder that may be acted on, or null; a problem is named once among the errors.
const TrashDir* usable_dir(const std::vector<TrashDir>& dirs, const std::string& path,
                           std::set<std::string>& refused, core::DeleteResult& result) {
  const TrashDir* dir = trash_dir_at(dirs, path);
  if (dir != nullptr && !dir->problem.empty()) {
    if (refused.insert(dir->path).second) {
      result.errors.push_back(dir->path + ": " + dir->problem + "; left untouched");
    }
    return nullptr;
  }
  return dir;
}

} // namespace

bool valid_trash_info(std::string_view text) {
  const auto value = info_path_value(text);
  return value && !value->empty();
}

std::string trash_info_original(std::string_view text, const TrashDir& dir) {
  const auto value = info_path_value(text);
  if (!value || value->empty()) {
    return {};
  }
  std::string path = percent_decoded(*value);
  return dir.home || path.front() == '/' ? path : core::join_path(dir.top_dir, path);
}

core::TrashListing list_trash(const std::vector<TrashDir>& dirs) {
  core::TrashListing listing;
  std::set<FileId> seen;
  for (const auto& dir : dirs) {
    if (!dir.problem.empty()) {
      continue;
    }
    for (auto& info : info_files(dir)) {
      struct stat st {};
      if (!item_exists(dir, info.item, st)) {
        if (item_missing(dir, info.item)) {
          listing.stale_infos.push_back(
              {dir.path, info.item, info.file, {}, {}, 0, 0, info.inode, false, 0, 0});
        }
        continue;
      }
      const std::string text = read_info(dir.info_fd.get(), info.file);
      if (!valid_trash_info(text)) {
        continue;
      }
      const Sizes sizes = item_sizes(dir, info.item, st, seen);
      std::string path = core::join_path(dir.files, info.item);
      listing.items.push_back({dir.path, std::move(info.item), std::move(info.file),
                               std::move(path), trash_info_original(text, dir),
                               static_cast<std::uint64_t>(st.st_dev),
                               static_cast<std::uint64_t>(st.st_ino), info.inode,
                               S_ISDIR(st.st_mode), sizes.size, sizes.disk});
    }
  }
  return listing;
}

core::TrashSummary measure_trash(const std::vector<TrashDir>& dirs) {
  core::TrashSummary summary;
  for (const auto& item : list_trash(dirs).items) {
    ++summary.count;
    summary.size += item.size;
    summary.disk_size += item.disk_size;
  }
  return summary;
}

core::DeleteResult remove_listed_trash(const std::vector<TrashDir>& dirs,
                                       const core::TrashListing& listing) {
  core::DeleteResult result;
  std::set<std::string> refused;
  for (const auto& item : listing.items) {
    if (const TrashDir* dir = usable_dir(dirs, item.trash, refused, result)) {
      remove_item(*dir, item, result);
    }
  }
  for (const auto& stale : listing.stale_infos) {
    const TrashDir* dir = usable_dir(dirs, stale.trash, refused, result);
    if (dir != nullptr && item_missing(*dir, stale.name)) {
      remove_info(*dir, stale.info, stale.info_inode, result);
    }
  }
  return result;
}

} // namespace cindral::platform
