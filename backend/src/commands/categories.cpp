// scan_categories: the seven usage categories of a drive, each a short fixed list of well-known
// folders under the drive's root or the user's home, measured in full as du measures them (three
// levels left out half of a cache folder), each folder within a time budget.
#include "commands.hpp"
#include "commands/folder_measure.hpp"
#include "core/path_text.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <array>

namespace cindral::cmd {
namespace {

enum class Base { Root, Home };

struct Folder {
  Base base;
  std::string_view names; // below the base, '/' between names whatever the platform writes
};

struct Category {
  const char* name;
  const char* icon;
  std::vector<Folder> folders;
};

// The Linux counterparts of the well-known Windows folders, in the order they are measured.
std::array<Category, 7> category_table() {
  return {{
      {"System Files",
       "\u2699\uFE0F",
       {{Base::Root, "usr"}, {Base::Root, "boot"}, {Base::Root, "var/log"}}},
      {"Applications",
       "\U0001F4E6",
       {{Base::Root, "opt"}, {Base::Root, "var/lib/flatpak"}, {Base::Root, "var/lib/snapd/snaps"}}},
      {"Documents", "\U0001F4C4", {{Base::Home, "Documents"}, {Base::Home, "Desktop"}}},
      {"Media Files",
       "\U0001F3AC",
       {{Base::Home, "Pictures"}, {Base::Home, "Videos"}, {Base::Home, "Music"}}},
      {"Downloads", "\U0001F4E5", {{Base::Home, "Downloads"}}},
      {"Cache & Temp", "\U0001F5D1\uFE0F", {{Base::Home, ".cache"}, {Base::Root, "var/tmp"}}},
      {"App Data", "\U0001F4C1", {{Base::Home, ".local/share"}, {Base::Home, ".config"}}},
  }};
}

// The drive's mount point with exactly the one trailing separator it may lack.
std::string drive_root(const std::string& drive) {
  return core::ends_with_separator(drive) ? drive : drive + core::kSeparator;
}

// `base` and then `names` ("var/log"), written with the platform's separator.
std::string folder_path(const std::string& base, std::string_view names) {
  std::string native(names);
  std::replace(native.begin(), native.end(), '/', core::kSeparator);
  return core::join_path(base, native);
}

// A file linked into two folders of one category counts once in it, as `du -s A B` counts it;
// categories are not de-duplicated against each other.
core::CategoryInfo measure(const Category& category, const std::string& root,
                           const std::string& home, const core::ExcludedFolders& excluded,
                           const std::vector<core::FolderIdentity>& identities) {
  core::CategoryInfo info;
  info.name = category.name;
  info.icon = category.icon;
  CountedFiles counted;
  for (const Folder& folder : category.folders) {
    std::string path = folder_path(folder.base == Base::Root ? root : home, folder.names);
    if (!core::path_metadata(path, true) || excluded.for_walk(path).everything()) {
      continue;
    }
    const FolderMeasure size = measure_folder(path, identities, counted);
    info.size += size.bytes;
    info.disk_size += size.disk_bytes;
    info.items += size.files;
    info.complete = info.complete && size.complete;
    info.paths.push_back(std::move(path));
  }
  return info;
}

} // namespace

Result<std::vector<core::CategoryInfo>> scan_categories(const ScanCategoriesArgs& args,
                                                        const Env& env) {
  const std::string root = drive_root(args.drive_letter);
  const auto identities = env.excluded->identities();
  std::vector<core::CategoryInfo> out;
  for (const Category& category : category_table()) {
    out.push_back(measure(category, root, env.places.home, *env.excluded, identities));
  }
  return out;
}

} // namespace cindral::cmd
