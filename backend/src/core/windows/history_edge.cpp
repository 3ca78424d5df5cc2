// The history store's file operations on Windows. The store lives under the user's local
// application data folder, whose permissions already keep other users out.
#include "core/history_edge.hpp"

#include "core/os_error.hpp"
#include "core/path_text.hpp"
#include "core/windows/wide_text.hpp"

#include <windows.h>

namespace cindral::core {
namespace {

std::string history_reason(DWORD error) {
  return os_error_reason(errno_of(error));
}

} // namespace

// Recurses to make each missing parent first; any existing entry at the path, folder or not,
// counts as done.
Status make_history_folder(const std::string& folder) {
  if (folder.empty()) {
    return fail("There is no folder to keep the history in");
  }
  if (GetFileAttributesW(long_path(folder).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return Unit{};
  }
  const auto cut = folder.find_last_of(kSeparators);
  // Stops climbing at a drive root or a leading separator: for "C:\a\b" it makes "C:\a" first,
  // whose own cut follows "C:", so recursion ends there.
  if (cut != std::string::npos && cut > 0 && folder[cut - 1] != ':') {
    if (auto made = make_history_folder(folder.substr(0, cut)); !made) {
      return made;
    }
  }
  // ERROR_ALREADY_EXISTS is accepted because the folder may appear between the check above and
  // this call.
  if (CreateDirectoryW(long_path(folder).c_str(), nullptr) == 0 &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    return fail("Cannot make " + folder + ": " + history_reason(GetLastError()));
  }
  return Unit{};
}

Status make_history_file(const std::string& file) {
  // OPEN_ALWAYS creates the file when absent; FILE_FLAG_OPEN_REPARSE_POINT opens a link itself so
  // the check below refuses it.
  HANDLE handle =
      CreateFileW(long_path(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return fail("Cannot open " + file + ": " + history_reason(GetLastError()));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool regular =
      GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  // The handle is closed whether or not the check passed; only existence and kind are established
  // here.
  CloseHandle(handle);
  if (!regular) {
    return fail("Cannot open " + file + ": not a regular file");
  }
  return Unit{};
}

Result<HistoryMove> move_history_file(const std::string& from, const std::string& to) {
  // With no flags an existing target is not replaced, so a taken name comes back as NameTaken.
  if (MoveFileExW(long_path(from).c_str(), long_path(to).c_str(), 0) == 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      return HistoryMove::NoSource;
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return HistoryMove::NameTaken;
    }
    return fail("Cannot rename " + from + " to " + to + ": " + history_reason(error));
  }
  return HistoryMove::Moved;
}

} // namespace cindral::core
