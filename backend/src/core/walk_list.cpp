// One path's metadata and a one-level listing, with the same entry records as the walk.
#include "core/folder_edge.hpp"
#include "core/path_text.hpp"
#include "core/walk.hpp"

#include <cerrno>

namespace cindral::core {

// A failed look leaves its error in errno, since the empty optional carries none. On success, path
// and name view the caller's `path`, so the entry must not outlive that string.
std::optional<WalkEntry> path_metadata(const std::string& path, bool follow_links) {
  WalkEntry entry;
  if (const int error = look_at_path(path, follow_links, entry); error != 0) {
    errno = error;
    return std::nullopt;
  }
  entry.path = path;
  // The name is taken the same way the walk names its start, so both report one path alike.
  entry.name = last_component(without_trailing_separators(path));
  return entry;
}

Status list_folder(const std::string& path, bool follow_links,
                   const std::function<void(const WalkEntry&)>& on_entry) {
  const FolderOpen folder = open_folder(path);
  if (folder.error != 0) {
    return fail(os_error_reason(folder.error));
  }
  FolderReader reader;
  FolderEntry listed;
  // One buffer serves every entry. It is cut back to base_len and the listed name is appended, so
  // each entry's path and name hold only during its on_entry call.
  std::string entry_path = join_path(path, "");
  const std::size_t base_len = entry_path.size();
  while (reader.next(folder.folder, listed)) {
    WalkEntry entry;
    if (look_at_child(folder.folder, listed.name.data(), follow_links, entry) != 0) {
      continue; // gone meanwhile, or cannot be looked at: left out
    }
    entry_path.resize(base_len);
    entry_path.append(listed.name);
    entry.depth = 1;
    entry.path = entry_path;
    entry.name = std::string_view(entry_path).substr(base_len);
    on_entry(entry);
  }
  // A read error ends the loop just as the end of the listing does, and take_error tells the two
  // apart. Entries already passed on stand even when the call then fails.
  const int error = reader.take_error();
  return error == 0 ? Status(Unit{}) : Status(fail(os_error_reason(error)));
}

} // namespace cindral::core
