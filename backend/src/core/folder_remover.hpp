// What the removal engine asks of the system, each act relative to a folder it holds open, so a
// name is resolved in that folder alone and never through a link: look at a child, remove it,
// enter it, remove it once emptied. The engine itself (core/remove_tree.cpp) is written once
// over these; their bodies are in core/posix/folder_remover.cpp and core/windows/.
#pragma once

#include "core/folder_edge.hpp"
#include "core/remove_tree.hpp"
#include "core/timestamp.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace cindral::core {

// What the engine sees of one entry, from one look that never follows it.
struct RemovalLook {
  int error = 0;       // the errno when it could not be looked at; ENOENT: it is gone
  bool folder = false; // a folder itself: never a link, a junction or a mount point's entry
  bool link = false;   // a link of any kind (symbolic link, junction, mount point)
  // The root of a mount (a bind mount of the same file system too), or a mount point that names
  // a volume: never entered, never removed.
  bool mount = false;
  std::uint32_t uid = 0; // 0 where the system has no owner ids
  FileTime modified;
  FileTime changed;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;      // apparent bytes
  std::uint64_t allocated = 0; // bytes allocated on disk
  std::uint64_t links = 1;     // names the entry has

  bool same_entry(const RemovalLook& other) const {
    return device == other.device && inode == other.inode;
  }
};

// A folder entered for emptying, or why not: `changed` when the name no longer leads to the
// folder looked at (swapped for a link, a file or another folder), which calls for a new look.
struct EnteredFolder {
  FolderHandle folder;
  int error = 0; // when neither entered nor changed; ENOENT: it is gone
  bool changed = false;
};

// One entry of a held folder, looked at by name without following it. On Windows the entry is
// held open from the look on (deletion not shared), so what is removed or entered is exactly what
// was looked at; on POSIX each act names it again relative to the same held folder.
class RemovalChild {
public:
  RemovalChild(const FolderHandle& parent, std::string name);
  RemovalChild(const RemovalChild&) = delete;
  RemovalChild& operator=(const RemovalChild&) = delete;
  ~RemovalChild();

  const RemovalLook& look() const { return look_; }
  // Removes the entry, which must not be a folder, as a link is removed: 0 or the errno (ENOENT:
  // gone meanwhile; EISDIR: it became a folder since the look).
  int remove();
  // Opens the folder looked at, to be listed and emptied; its handle is what a child's parent
  // needs to be.
  EnteredFolder enter();

private:
  const FolderHandle& parent_;
  std::string name_;
  RemovalLook look_;
  FolderHandle entry_; // Windows: the entry itself, open for deletion; unused on POSIX
};

// Removes the folder `name` of `parent` once emptied, if it is still the folder `entered`: 0 or
// the errno (ENOENT: gone meanwhile).
int remove_empty_folder(const FolderHandle& parent, const std::string& name,
                        const RemovalLook& entered);

// Adds owner write and search permission to a held folder the user owns and may not write to, so
// read-only trees (module and package caches) can be emptied; false when nothing was changed.
bool make_folder_writable(const FolderHandle& folder);

// The folder holding a removal's start, opened from the start's path text, and the start's own
// name in it: `error` is set (and nothing opened) for a path that names no entry of its own
// ("", a root, "." or ".."), or when that folder cannot be opened.
struct RemovalStart {
  FolderHandle parent;
  std::string name;
  int error = 0;
};
RemovalStart open_removal_start(const std::string& path);

// The engine on the entry `name` of a held folder; `display_path` begins the reports' paths.
RemovalReport remove_child_tree(const FolderHandle& parent, std::string name,
                                std::string_view display_path, const RemoveOptions& options);

// A report of a removal that could not start: the start's path and why.
RemovalReport failed_start(std::string_view path, int error);

} // namespace cindral::core
