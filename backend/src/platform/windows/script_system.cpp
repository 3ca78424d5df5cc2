// Windows: the fixed scripts' output read into the system's records.
#include "platform/windows/script_system.hpp"

#include "core/path_text.hpp"
#include "core/remove_tree.hpp"
#include "core/walk.hpp"
#include "platform/windows/script_reader.hpp"
#include "platform/windows/scripts.hpp"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace cindral::platform {
namespace {

// Only a drive whose Size is an unsigned whole number above 0 becomes a record; the sixth field is
// always 0 here, and a FreeSpace that is absent or not whole reads as 0.
std::optional<core::LocalDrive> drive_from(const Json& element) {
  const auto size = member_whole(element, "Size");
  // For example, {"Size":0}, {"Size":"500"} and an element with no Size all give nothing, so that
  // element is skipped by read_list.
  if (!size || *size == 0) {
    return std::nullopt;
  }
  return core::LocalDrive{member_text(element, "DeviceID"),
                          member_text(element, "VolumeName"),
                          member_text(element, "FileSystem"),
                          *size,
                          member_whole(element, "FreeSpace").value_or(0),
                          0};
}

std::optional<core::InstalledProgram> program_from(const Json& element) {
  const std::string* name = member_string(element, "DisplayName");
  const auto kib = member_whole(element, "EstimatedSize");
  // Both a text DisplayName and a positive whole EstimatedSize are required; an EstimatedSize of
  // 12.5 arrives as floating point, so member_whole answers nothing and the program is dropped.
  if (name == nullptr || !kib || *kib == 0) {
    return std::nullopt;
  }
  return core::InstalledProgram{*name,
                                *kib,
                                member_text(element, "InstallDate"),
                                member_text(element, "Publisher"),
                                member_text(element, "InstallLocation"),
                                member_text(element, "UninstallString"),
                                member_text(element, "QuietUninstallString"),
                                {}};
}

// The elements of the script's list that `read` makes a record of, in order.
template <class Record, class Reader>
core::Result<std::vector<Record>> read_list(const ScriptRunner& run, std::string_view script,
                                            Reader read) {
  auto output = run(script);
  // The runner's error passes through unchanged; this is one of two ways the whole list can fail,
  // the other being unreadable JSON.
  if (!output) {
    return output.error();
  }
  auto value = read_script_json(output.value());
  if (!value) {
    return value.error();
  }
  std::vector<Record> records;
  // A lone object is read as a list of one; elements that `read` turns down are skipped silently,
  // so output where none qualifies gives an empty list, not an error.
  for (const Json* element : as_list(value.value())) {
    if (auto record = read(*element)) {
      records.push_back(std::move(*record));
    }
  }
  return records;
}

core::Result<core::TrashSummary> read_trash_summary(const ScriptRunner& run) {
  auto output = run(scripts::kRecycleBinSize);
  if (!output) {
    return output.error();
  }
  auto value = read_script_json(output.value());
  // Output that is not JSON becomes null, and member_whole answers nothing for a non-object, so
  // Count and Size both fall back to 0 instead of failing.
  const Json summary = value ? std::move(value).value() : Json(nullptr);
  // The shell shows one size per item; it stands for the bytes on disk too.
  const std::uint64_t size = member_whole(summary, "Size").value_or(0);
  return core::TrashSummary{member_whole(summary, "Count").value_or(0), size, size};
}

using BinFileIds = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// An entry's sizes, once however many of its names the listing meets.
void add_bin_entry(const core::WalkEntry& entry, BinFileIds& seen, core::TrashItem& item) {
  const bool folder = entry.kind == core::EntryKind::Directory;
  // `seen` is shared across the whole listing, so a file with several links is counted at its
  // first name only, keyed by device and inode; folders are never keyed this way.
  if (!folder && entry.links > 1 && !seen.emplace(entry.device, entry.inode).second) {
    return;
  }
  // A folder adds no size of its own but does add its allocated bytes.
  item.size += folder ? 0 : entry.size;
  item.disk_size += entry.allocated;
}

// The item at `path` in the bin, looked at now, with what it is and its sizes; nothing when its
// name is not a "$R" name or it cannot be looked at.
std::optional<core::TrashItem> bin_item(const std::string& path, BinFileIds& seen) {
  const auto where = core::split_parent(path);
  // The name must be "$R" plus at least one more character: "$RAB12.txt" is kept, and its
  // information file becomes "$IAB12.txt" below; "$R" alone or "desktop.ini" give nothing.
  if (where.name.size() < 3 || where.name.compare(0, 2, "$R") != 0) {
    return std::nullopt;
  }
  // An item that cannot be looked at now, for example one removed since the script ran, is dropped
  // rather than failing the listing.
  const auto look = core::path_metadata(path, false);
  if (!look) {
    return std::nullopt;
  }
  core::TrashItem item;
  item.trash = where.parent;
  item.name = where.name;
  item.info = "$I" + where.name.substr(2);
  item.path = path;
  item.device = look->device;
  item.inode = look->inode;
  item.is_dir = look->kind == core::EntryKind::Directory;
  if (!item.is_dir) {
    add_bin_entry(*look, seen, item);
    return item;
  }
  // The walk includes the folder itself, so the folder's own allocation is counted, and every
  // entry beneath it passes through the same link check.
  core::walk(path, {.include_start = true, .metadata_for_all = true},
             [&](const core::WalkEntry& entry) {
               add_bin_entry(entry, seen, item);
               return core::WalkControl::Continue;
             });
  return item;
}

core::Result<core::TrashListing> read_trash_listing(const ScriptRunner& run) {
  auto output = run(scripts::kRecycleBinItems);
  if (!output) {
    return output.error();
  }
  core::TrashListing listing;
  // Checked before parsing, because the JSON reader would fail on blank text.
  if (output.value().find_first_not_of(" \t\r\n") == std::string::npos) {
    return listing; // an empty bin prints nothing
  }
  auto value = read_script_json(output.value());
  if (!value) {
    return value.error();
  }
  BinFileIds seen;
  for (const Json* element : as_list(value.value())) {
    const std::string* path = member_string(*element, "Path");
    // Elements without a text Path are skipped like those bin_item turns down.
    auto item = path != nullptr ? bin_item(*path, seen) : std::nullopt;
    if (!item) {
      continue;
    }
    const std::string folder = member_text(*element, "Folder");
    const std::string name = member_text(*element, "Name");
    // With no Folder, the original path is the bare Name.
    item->original_path = folder.empty() ? name : core::join_path(folder, name);
    listing.items.push_back(std::move(*item));
  }
  return listing;
}

// Removes the listed items that are still the ones listed, each with its "$I" file.
core::DeleteResult remove_bin_items(const core::TrashListing& listing) {
  core::DeleteResult result;
  for (const auto& item : listing.items) {
    // The device and inode recorded at listing time limit removal to that same item, so an item
    // swapped in under the same path is not removed.
    const auto report =
        core::remove_tree(item.path, core::only_the_listed_item(item.device, item.inode));
    result.freed_space += report.freed_bytes;
    result.errors.insert(result.errors.end(), report.errors.begin(), report.errors.end());
    // A partial removal still reports its freed bytes and errors, but the item is not counted as
    // deleted and its "$I" file is left.
    if (!report.start_removed || !report.errors.empty()) {
      continue;
    }
    ++result.deleted_count;
    const std::string info = core::join_path(item.trash, item.info);
    const auto info_look = core::path_metadata(info, false);
    // Only a plain file at the "$I" name is removed; anything else there is left.
    if (info_look && info_look->kind == core::EntryKind::File) {
      const auto removed = core::remove_tree(info);
      result.freed_space += removed.freed_bytes;
      result.errors.insert(result.errors.end(), removed.errors.begin(), removed.errors.end());
    }
  }
  return result;
}

} // namespace

core::SystemAccess script_system(ScriptRunner run) {
  core::SystemAccess access;
  // Each reader keeps its own copy of the runner and runs its script afresh on every call.
  access.local_drives = [run] {
    return read_list<core::LocalDrive>(run, scripts::kDrives, drive_from);
  };
  access.trash_summary = [run] { return read_trash_summary(run); };
  access.list_trash = [run] { return read_trash_listing(run); };
  // Removal needs no script, so the runner is not captured.
  access.remove_trash = [](const core::TrashListing& listing) -> core::Result<core::DeleteResult> {
    return remove_bin_items(listing);
  };
  access.installed_programs = [run] {
    return read_list<core::InstalledProgram>(run, scripts::kInstalledApps, program_from);
  };
  return access;
}

} // namespace cindral::platform
