// Content reads on Windows: a handle opened on the entry itself (a reparse point is opened, not
// followed), read with an explicit offset on every call. A file read from start to end is opened
// for sequential scanning, so the cache manager reads ahead of us; one read right before a copy
// goes is opened without write sharing, so nobody changes it while it is compared.
#include "core/content_read.hpp"

#include "core/windows/file_meta.hpp"
#include "core/windows/wide_text.hpp"

#include <algorithm>
#include <cerrno>

namespace cindral::core {
namespace {

// The largest single read asked of the system (ReadFile counts in 32 bits).
constexpr std::size_t kLargestRead = std::size_t{1} << 30;

DWORD sharing_for(ContentUse use) {
  const DWORD others_read = FILE_SHARE_READ | FILE_SHARE_DELETE;
  return use == ContentUse::LastCheck ? others_read : others_read | FILE_SHARE_WRITE;
}

// The opened entry's state and kind; false with the system's error in GetLastError.
bool examine(HANDLE handle, FileState& state, EntryKind& kind) {
  WalkEntry look;
  FILE_BASIC_INFO basic{};
  if (!fill_from_handle(handle, look) ||
      GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0) {
    return false;
  }
  kind = look.kind;
  state.device = look.device;
  state.inode = look.inode;
  state.size = look.size;
  state.modified = look.modified;
  state.changed = file_time_of(basic.ChangeTime.QuadPart);
  state.regular = kind == EntryKind::File && GetFileType(handle) == FILE_TYPE_DISK;
  return true;
}

} // namespace

bool read_state(const ContentHandle& file, FileState& state) {
  EntryKind kind = EntryKind::Other;
  return examine(file.get(), state, kind);
}

OpenedFile open_content(const std::string& path, ContentUse use) {
  OpenedFile file;
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS |
                      (use == ContentUse::Blocks ? 0 : FILE_FLAG_SEQUENTIAL_SCAN);
  file.handle = ContentHandle(CreateFileW(long_path(path).c_str(), GENERIC_READ, sharing_for(use),
                                          nullptr, OPEN_EXISTING, flags, nullptr));
  EntryKind kind = EntryKind::Other;
  if (!file.handle.valid() || !examine(file.handle.get(), file.state, kind)) {
    file.error = errno_of(GetLastError());
    file.handle.reset();
  } else if (kind == EntryKind::Symlink) {
    file.error = ELOOP; // opened as itself, never to be read as what it names
    file.handle.reset();
  }
  return file;
}

int read_at(const ContentHandle& file, std::uint64_t offset, std::span<unsigned char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t at = offset + done;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFU);
    position.OffsetHigh = static_cast<DWORD>(at >> 32U);
    const auto want = static_cast<DWORD>(std::min(out.size() - done, kLargestRead));
    DWORD got = 0;
    if (ReadFile(file.get(), out.data() + done, want, &got, &position) == 0) {
      const DWORD error = GetLastError();
      return error == ERROR_HANDLE_EOF ? EIO : errno_of(error);
    }
    if (got == 0) {
      return EIO;
    }
    done += got;
  }
  return 0;
}

} // namespace cindral::core
