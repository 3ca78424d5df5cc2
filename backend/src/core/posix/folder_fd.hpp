// Folders held by descriptor, so that what was checked is what is used: a path resolved once,
// one component at a time, never trusting a link another user could have planted, and the
// names of a held folder listed without resolving its path again.
#pragma once

#include "core/posix/unique_fd.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace cindral::core {

struct HeldFolder {
  UniqueFd fd;
  std::string path; // the folder's path with every link resolved, as the walk down found it
  int error = 0;    // errno when the folder could not be opened; fd is then invalid
};

// `path` made absolute against the current folder, as text (nothing is resolved); empty, with
// errno set, when the current folder cannot be had.
std::string absolute_path(std::string_view path);

// Opens the folder at `path` (relative paths start from the current folder) one component at a
// time, each opened with O_PATH|O_NOFOLLOW|O_DIRECTORY relative to the one before, so only
// search permission is needed, as for the kernel's own resolution; the descriptor serves as
// the base of *at calls and for listing through list_names. A link met on the
// way is followed only when it belongs to root or to this process's user: those are the only
// links nobody else could have planted, as the kernel's protected_symlinks rule holds for
// sticky folders. Another user's link fails with EACCES; more than 40 links with ELOOP.
HeldFolder open_folder_path(std::string_view path);

// The child folder `name` of the held folder `dir_fd`, opened without following a link; a link
// fails with ELOOP, a non-folder with ENOTDIR. Invalid on failure, errno set.
UniqueFd open_child_folder(int dir_fd, const char* name);

// The same as a path-only descriptor (O_PATH): enough to climb, look at and act relative to the
// folder, needing only search permission on it.
UniqueFd open_child_path(int dir_fd, const char* name);

// The names in the held folder, "." and ".." left out, read through a descriptor of its own so
// the caller's stays untouched. Answers 0 or the errno that stopped the listing.
int list_names(int dir_fd, std::vector<std::string>& names);

} // namespace cindral::core
