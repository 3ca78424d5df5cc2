// What the explore index asks of Windows beyond the folder edge: a second handle on a folder,
// and telling a mounted volume from a link among the reparse points a listing shows.
#include "core/index_edge.hpp"

#include "core/windows/file_meta.hpp"
#include "core/windows/folder_listing.hpp"
#include "core/windows/wide_text.hpp"

#include <string>
#include <windows.h>

namespace cindral::core {
namespace {

// The path of the held folder as the system resolves it, in the extended-length form; empty
// when it cannot be had.
std::wstring final_path(const FolderHandle& folder) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(folder.get(), path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

} // namespace

FolderOpen duplicate_folder(const FolderHandle& folder) {
  HANDLE copy = nullptr;
  FolderOpen out;
  if (DuplicateHandle(GetCurrentProcess(), folder.get(), GetCurrentProcess(), &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    out.error = errno_of(GetLastError());
    return out;
  }
  out.folder = FolderHandle(copy);
  return out;
}

// Listings are read until the system says they have ended.
bool fills_every_read(const FolderHandle& /*folder*/) {
  return false;
}

// Windows sets no limit of its own that a walk's handles come near.
std::size_t open_folder_budget(std::size_t asked) {
  return asked;
}

// Handles live in one table per process; nothing to gain per thread.
void own_folder_table() {}

// Only a folder's mount-point reparse point can mount a volume; its data names the target, a
// volume ("\??\Volume{GUID}\") or a folder (a junction). Data that cannot be read is taken for a
// mounted volume: shown as a folder on another file system, entered either way never.
bool is_mounted_volume(const FolderHandle& parent, const char* name) {
  std::wstring path = final_path(parent);
  if (path.empty()) {
    return false;
  }
  path.push_back(L'\\');
  path.append(widen(name));
  const FolderHandle entry(open_for_metadata(path, false));
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!entry.valid() ||
      GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &tag, sizeof tag) == 0 ||
      tag.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT ||
      (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  const auto target = mount_point_target(entry.get());
  return !target || is_volume_target(*target);
}

} // namespace cindral::core
