// One path's metadata and a one-level listing on POSIX, with the same entry records as the walk.
#include "core/path_text.hpp"
#include "core/posix/folder_records.hpp"
#include "core/posix/unique_fd.hpp"
#include "core/posix/walk_meta.hpp"
#include "core/walk.hpp"

#include <cerrno>
#include <fcntl.h>

namespace cindral::core {

// Gives no value when fstatat fails and does not report errno; without follow_links a link
// describes itself, not its target.
std::optional<WalkEntry> path_metadata(const std::string& path, bool follow_links) {
  struct stat st {};
  const int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(AT_FDCWD, path.c_str(), &st, flags) != 0) {
    return std::nullopt;
  }
  WalkEntry entry;
  fill_metadata(entry, st);
  entry.path = path;
  entry.name = last_component(path);
  return entry;
}

// The folder itself is always opened following links; follow_links only decides how each entry is
// stat'ed.
Status list_folder(const std::string& path, bool follow_links,
                   const std::function<void(const WalkEntry&)>& on_entry) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    return fail(os_error_reason(errno));
  }
  std::string entry_path;
  const int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
  // An entry that cannot be stat'ed is dropped without being counted or reported; only a failure
  // to read the listing fails the call.
  const int error = read_folder(fd.get(), [&](const char* name, unsigned char /*type*/) {
    struct stat st {};
    if (::fstatat(fd.get(), name, &st, flags) != 0) {
      return;
    }
    // entry_path is declared outside the callback, so one string is reused and overwritten for
    // each entry.
    entry_path = join_path(path, name);
    WalkEntry entry;
    fill_metadata(entry, st);
    entry.depth = 1;
    entry.path = entry_path;
    entry.name = last_component(entry_path);
    on_entry(entry);
  });
  // Entries passed on before a read error stay passed on; the call still fails with that error.
  return error == 0 ? Status(Unit{}) : Status(fail(os_error_reason(error)));
}

} // namespace cindral::core
