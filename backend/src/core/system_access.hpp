// What the system-facts commands ask of the operating system, as plain records: the local drives,
// the trash (or recycle bin) and the installed programs. The platform layer supplies the real
// functions; a test supplies its own data.
#pragma once

#include "records.hpp"
#include "result.hpp"
#include "timestamp.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cindral::core {

// A local fixed drive with a positive size.
struct LocalDrive {
  std::string id;             // the drive letter ("C:") or the mount point ("/")
  std::string label;          // "" when the volume has none
  std::string file_system;    // "NTFS", "ext4", ...
  std::uint64_t size = 0;     // bytes: what is used plus what the user may still use
  std::uint64_t free = 0;     // bytes available to the user; may exceed `size` on a broken volume
  std::uint64_t reserved = 0; // free bytes only the administrator may use, outside `size`
};

// What the trash holds: the items that can be restored, their apparent sizes and the bytes
// they take on disk.
struct TrashSummary {
  std::uint64_t count = 0;
  std::uint64_t size = 0;
  std::uint64_t disk_size = 0;
};

// One restorable item of the trash as it was listed: where it is, what it was, and what it is
// (device and inode), so that emptying removes this item and never another one that took its
// name since.
struct TrashItem {
  std::string trash;         // the trash folder holding it
  std::string name;          // its name in the trash's files/ ($R name in a recycle bin)
  std::string info;          // its information file's name in info/ ($I name in a recycle bin)
  std::string path;          // where the item is now
  std::string original_path; // where it was trashed from, decoded
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t info_inode = 0; // the information file's, on the same device
  bool is_dir = false;
  std::uint64_t size = 0;      // apparent bytes
  std::uint64_t disk_size = 0; // allocated bytes; a file with several names counts once
};

// The trash as listed at one moment: its items, and the information files that had no item
// then (left by an interrupted emptying), which emptying tidies away if they still have none.
struct TrashListing {
  std::vector<TrashItem> items;
  std::vector<TrashItem> stale_infos; // trash, info and info_inode only
};

// What the system itself recorded of a program's use. Windows records none of it: there the
// install folder's times stand in, as they do where nothing else is known.
struct RecordedUse {
  std::optional<FileTime> recently_used;   // the newest recent-files entry the program made
  std::optional<FileTime> executable_read; // the program file's last read after its last change
  // Whether the install folder's times tell of use. A package's files change only when it is
  // updated, and an AppImage's folder holds other programs, so on Linux they do not.
  bool location_shows_use = true;
};

// An installed program with a name and a positive declared size, as the system lists it.
struct InstalledProgram {
  std::string name;
  std::uint64_t size_kib = 0; // the declared size, in KiB as both systems declare it
  std::string install_date;   // as recorded: YYYYMMDD, other text or ""
  std::string publisher;
  std::string location;
  std::string uninstall;
  std::string quiet_uninstall;
  RecordedUse use;
};

struct SystemAccess {
  // In the system's order; fails when the system cannot list its drives.
  std::function<Result<std::vector<LocalDrive>>()> local_drives;
  std::function<Result<TrashSummary>()> trash_summary;
  std::function<Result<TrashListing>()> list_trash;
  // Removes for good exactly the listed items that are still there as listed (same device and
  // inode), each before its information file, and the listed stale information files that still
  // have no item. Anything else in the trash (an item trashed since, an item restored and
  // trashed again) stays. freed_space counts the allocated bytes that left.
  std::function<Result<DeleteResult>(const TrashListing&)> remove_trash;
  // The order to show them in (largest first where the system sorts them).
  std::function<Result<std::vector<InstalledProgram>>()> installed_programs;
};

// A machine that cannot answer: every function fails with `reason`.
inline SystemAccess unavailable_system(const std::string& reason) {
  SystemAccess system;
  system.local_drives = [reason]() -> Result<std::vector<LocalDrive>> { return fail(reason); };
  system.trash_summary = [reason]() -> Result<TrashSummary> { return fail(reason); };
  system.list_trash = [reason]() -> Result<TrashListing> { return fail(reason); };
  system.remove_trash = [reason](const TrashListing&) -> Result<DeleteResult> {
    return fail(reason);
  };
  system.installed_programs = [reason]() -> Result<std::vector<InstalledProgram>> {
    return fail(reason);
  };
  return system;
}

} // namespace cindral::core
