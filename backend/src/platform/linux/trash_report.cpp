// Linux stand-in for the recycle-bin scripts over the freedesktop.org trash: an entry is an info
// file that parses together with the item of the same name; emptying removes items before their
// info files, so an interruption leaves a harmless stale info rather than an unlisted item.
#include "platform/linux/trash_report.hpp"

#include "core/remove_tree.hpp"
#include "core/walk.hpp"
#include "platform/linux/text_file.hpp"

#include <cerrno>
#include <set>
#include <unistd.h>

namespace cindral::platform {
namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";
using FileId = std::pair<std::uint64_t, std::uint64_t>;

// The item names of a trash folder's info/ that have an info file, with whether it parses.
std::vector<std::pair<std::string, bool>> info_files(const TrashDir& dir) {
  std::vector<std::pair<std::string, bool>> names;
  (void)core::list_folder(dir.info, false, [&](const core::WalkEntry& e) {
    const std::string_view name = e.name;
    if (name.size() > kInfoSuffix.size() &&
        name.substr(name.size() - kInfoSuffix.size()) == kInfoSuffix &&
        e.kind == core::EntryKind::File) {
      const std::string path(e.path);
      names.emplace_back(std::string(name.substr(0, name.size() - kInfoSuffix.size())),
                         valid_trash_info(read_text_file(path)));
    }
  });
  return names;
}

// A file system object counted once however many names it has.
std::uint64_t count_once(const core::WalkEntry& e, std::set<FileId>& seen) {
  if (e.links > 1 && !seen.emplace(e.device, e.inode).second) {
    return 0;
  }
  return e.size;
}

std::uint64_t item_size(const std::string& path, std::set<FileId>& seen) {
  const auto item = core::path_metadata(path, false);
  if (!item) {
    return 0;
  }
  if (item->kind != core::EntryKind::Directory) {
    return count_once(*item, seen);
  }
  std::uint64_t bytes = 0;
  core::walk(path, {.include_start = false, .metadata_for_all = true},
             [&](const core::WalkEntry& e) {
               if (e.kind != core::EntryKind::Directory) {
                 bytes += count_once(e, seen);
               }
               return core::WalkControl::Continue;
             });
  return bytes;
}

// files/ and info/ must be real folders: a link there could lead the removal anywhere.
bool real_folders(const TrashDir& dir) {
  for (const auto* path : {&dir.files, &dir.info}) {
    const auto meta = core::path_metadata(*path, false);
    if (meta && meta->kind != core::EntryKind::Directory) {
      return false;
    }
  }
  return true;
}

void remove_info(const std::string& path, std::vector<std::string>& errors) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    errors.push_back(core::os_error_text(path, errno));
  }
}

void empty_one(const TrashDir& dir, std::vector<std::string>& errors) {
  std::vector<std::string> items;
  (void)core::list_folder(dir.files, false,
                          [&](const core::WalkEntry& e) { items.emplace_back(e.name); });
  std::set<std::string> kept;
  for (const auto& name : items) {
    auto report = core::remove_tree(dir.files + "/" + name);
    if (!report.errors.empty()) {
      errors.insert(errors.end(), report.errors.begin(), report.errors.end());
      kept.insert(name);
    }
  }
  for (const auto& [name, valid] : info_files(dir)) {
    if (kept.count(name) == 0 && !core::path_metadata(dir.files + "/" + name, false)) {
      remove_info(dir.info + "/" + name + std::string(kInfoSuffix), errors);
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

TrashSummary measure_trash(const std::vector<TrashDir>& dirs) {
  TrashSummary summary;
  std::set<FileId> seen;
  for (const auto& dir : dirs) {
    for (const auto& [name, valid] : info_files(dir)) {
      const std::string item = dir.files + "/" + name;
      if (valid && core::path_metadata(item, false)) {
        ++summary.count;
        summary.size += item_size(item, seen);
      }
    }
  }
  return summary;
}

std::string trash_summary_json(const TrashSummary& summary) {
  return "{\"Count\":" + std::to_string(summary.count) +
         ",\"Size\":" + std::to_string(summary.size) + "}\n";
}

std::vector<std::string> empty_trash(const std::vector<TrashDir>& dirs) {
  std::vector<std::string> errors;
  for (const auto& dir : dirs) {
    if (!real_folders(dir)) {
      errors.push_back(dir.path + ": files/ or info/ is not a folder; left untouched");
      continue;
    }
    empty_one(dir, errors);
  }
  return errors;
}

} // namespace cindral::platform
