// What the system-facts commands ask of the operating system, as plain records: the local drives,
// the trash (or recycle bin) and the installed programs. The platform layer supplies the real
// functions; a test supplies its own data.
#pragma once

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

// What the trash holds: the items that can be restored and their apparent sizes in bytes.
struct TrashSummary {
  std::uint64_t count = 0;
  std::uint64_t size = 0;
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
  // Succeeds only when everything in the trash went; the error names what stayed.
  std::function<Status()> empty_trash;
  // The order to show them in (largest first where the system sorts them).
  std::function<Result<std::vector<InstalledProgram>>()> installed_programs;
};

// A machine that cannot answer: every function fails with `reason`.
inline SystemAccess unavailable_system(const std::string& reason) {
  SystemAccess system;
  system.local_drives = [reason]() -> Result<std::vector<LocalDrive>> { return fail(reason); };
  system.trash_summary = [reason]() -> Result<TrashSummary> { return fail(reason); };
  system.empty_trash = [reason]() -> Status { return fail(reason); };
  system.installed_programs = [reason]() -> Result<std::vector<InstalledProgram>> {
    return fail(reason);
  };
  return system;
}

} // namespace cindral::core
