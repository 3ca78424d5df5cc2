// The history store's file operations on POSIX systems.
#include "core/history_edge.hpp"

#include "core/os_error.hpp"
#include "core/posix/unique_fd.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::core {
namespace {

constexpr mode_t kHistoryFolderMode = 0700;
constexpr mode_t kHistoryFileMode = 0600;

// Narrows a file or folder of the user's own to `mode`; another owner's is left as it is.
void narrow_history_mode(int fd, mode_t mode) {
  struct stat st {};
  // Only the permission bits are compared, so a matching mode costs no fchmod; a failed fchmod
  // leaves the mode as it was.
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode) {
    (void)::fchmod(fd, mode);
  }
}

} // namespace

Status make_history_folder(const std::string& folder) {
  if (folder.empty()) {
    return fail("There is no folder to keep the history in");
  }
  // Makes each prefix in turn: for "/a/b/c" the search starts past the leading slash, giving "/a",
  // "/a/b", then the whole path once cut is npos. Levels that already exist pass through EEXIST.
  for (std::size_t cut = folder.find('/', 1);; cut = folder.find('/', cut + 1)) {
    const std::string level = folder.substr(0, cut);
    if (::mkdir(level.c_str(), kHistoryFolderMode) != 0 && errno != EEXIST) {
      return fail("Cannot make " + level + ": " + os_error_reason(errno));
    }
    if (cut == std::string::npos) {
      break;
    }
  }
  // Opened after the loop so the mode is narrowed on the folder that is actually there, including
  // one that already existed with wider permissions.
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    return fail("Cannot open " + folder + ": " + os_error_reason(errno));
  }
  narrow_history_mode(dir.get(), kHistoryFolderMode);
  return Unit{};
}

Status make_history_file(const std::string& file) {
  // O_NOFOLLOW refuses a link as the final name, O_NONBLOCK keeps a FIFO from blocking the open,
  // and an existing file's contents are kept.
  UniqueFd fd(::open(file.c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK,
                     kHistoryFileMode));
  if (!fd.valid()) {
    return fail("Cannot open " + file + ": " + os_error_reason(errno));
  }
  struct stat st {};
  // A FIFO or device that did open is refused here.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail("Cannot open " + file + ": not a regular file");
  }
  narrow_history_mode(fd.get(), kHistoryFileMode);
  return Unit{};
}

Result<HistoryMove> move_history_file(const std::string& from, const std::string& to) {
  // A hard link fails where `to` exists, so nothing is ever replaced; then the old name goes.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == ENOENT) {
      return HistoryMove::NoSource;
    }
    if (errno == EEXIST) {
      return HistoryMove::NameTaken;
    }
    return fail("Cannot rename " + from + " to " + to + ": " + os_error_reason(errno));
  }
  // Both names now lead to the file; if the old one cannot go, the new one is removed so the move
  // is undone.
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    (void)::unlink(to.c_str());
    return fail("Cannot rename " + from + " to " + to + ": " + os_error_reason(error));
  }
  return HistoryMove::Moved;
}

} // namespace cindral::core
