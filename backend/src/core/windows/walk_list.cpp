// One path's metadata and a one-level listing on Windows, with the same entry records as the walk.
#include "core/os_error.hpp"
#include "core/path_text.hpp"
#include "core/walk.hpp"
#include "core/windows/file_meta.hpp"
#include "core/windows/wide_text.hpp"

#include <cerrno>

namespace cindral::core {

// Opens the long form of `path`, so over-long names work, but records `path` as given; on any
// failure it returns nothing with errno set from the Windows error, e.g. a missing file gives
// ENOENT.
std::optional<WalkEntry> path_metadata(const std::string& path, bool follow_links) {
  HANDLE handle = open_for_metadata(long_path(path), follow_links);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errno_of(GetLastError());
    return std::nullopt;
  }
  WalkEntry entry;
  const bool known = fill_from_handle(handle, entry);
  // Read before CloseHandle, which can overwrite the thread's last-error value.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!known) {
    errno = errno_of(error);
    return std::nullopt;
  }
  entry.path = path;
  entry.name = last_component(without_trailing_separators(path));
  return entry;
}

Status list_folder(const std::string& path, bool follow_links,
                   const std::function<void(const WalkEntry&)>& on_entry) {
  std::wstring pattern = long_path(path);
  // Builds the pattern "<folder>\*"; folder_len counts up to and including the separator, so each
  // child's wide path is that prefix plus its name.
  if (!pattern.empty() && pattern.back() != L'\\') {
    pattern.push_back(L'\\');
  }
  const std::size_t folder_len = pattern.size();
  pattern.push_back(L'*');
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    return fail(os_error_reason(errno_of(GetLastError())));
  }
  std::string entry_path;
  std::wstring wide;
  do {
    const std::wstring_view name = data.cFileName;
    // In a do-while, continue jumps to the FindNextFileW condition, so a skipped name still
    // advances the search.
    if (name == L"." || name == L"..") {
      continue;
    }
    wide.assign(pattern, 0, folder_len).append(name);
    WalkEntry entry;
    HANDLE handle = open_for_metadata(wide, follow_links);
    // A child that vanished or cannot be opened is skipped instead of failing the whole listing.
    const bool known = handle != INVALID_HANDLE_VALUE && fill_from_handle(handle, entry);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
    if (!known) {
      continue;
    }
    const std::string utf8_name = narrow(name);
    entry_path = join_path(path, utf8_name);
    entry.depth = 1;
    entry.path = entry_path;
    // entry.name views the tail of entry_path, which the next child overwrites, so on_entry must
    // copy what it keeps.
    entry.name = std::string_view(entry_path).substr(entry_path.size() - utf8_name.size());
    on_entry(entry);
  } while (FindNextFileW(find, &data) != 0);
  const DWORD error = GetLastError();
  FindClose(find);
  // FindNextFileW returns 0 both at the end and on error; only ERROR_NO_MORE_FILES means the
  // listing is complete.
  if (error != ERROR_NO_MORE_FILES) {
    return fail(os_error_reason(errno_of(error)));
  }
  return Unit{};
}

} // namespace cindral::core
