// The last look before a copy goes, on Windows: both files opened without following a reparse
// point, checked to be two distinct regular files of the expected size, then compared byte for
// byte through the same handles, so what was compared is what was opened. Neither file may be
// written meanwhile (no FILE_SHARE_WRITE).
#include "core/duplicate_scan.hpp"
#include "core/remove_tree.hpp"
#include "core/windows/file_meta.hpp"
#include "core/windows/wide_text.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace cindral::core {
namespace {

constexpr std::size_t kBufferSize = std::size_t{256} * 1024;

struct Side {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WalkEntry look;
  Side() = default;
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;
  Side(Side&& other) noexcept
      : handle(std::exchange(other.handle, INVALID_HANDLE_VALUE)), look(other.look) {}
  Side& operator=(Side&&) = delete;
  ~Side() {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
};

// Opens one side and checks it; the error text names the path.
Result<Side> open_side(const std::string& path, std::uint64_t expected_size) {
  Side side;
  side.handle = CreateFileW(long_path(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS |
                                FILE_FLAG_SEQUENTIAL_SCAN,
                            nullptr);
  if (side.handle == INVALID_HANDLE_VALUE) {
    const int error = errno_of(GetLastError());
    return fail(error == ENOENT ? path + " is gone" : os_error_text(path, error));
  }
  if (!fill_from_handle(side.handle, side.look)) {
    return fail(os_error_text(path, errno_of(GetLastError())));
  }
  if (side.look.kind == EntryKind::Symlink) {
    return fail(path + " is a link");
  }
  if (side.look.kind != EntryKind::File || GetFileType(side.handle) != FILE_TYPE_DISK) {
    return fail(path + " is not a regular file");
  }
  if (side.look.size != expected_size) {
    return fail(path + " has changed size");
  }
  return side;
}

// Reads exactly `out.size()` bytes; false on an error or a short file.
bool read_exactly(HANDLE handle, std::vector<unsigned char>& out, std::size_t size) {
  std::size_t have = 0;
  while (have < size) {
    DWORD got = 0;
    if (ReadFile(handle, out.data() + have, static_cast<DWORD>(size - have), &got, nullptr) == 0 ||
        got == 0) {
      return false;
    }
    have += got;
  }
  return true;
}

} // namespace

Status confirm_identical(const std::string& kept_path, const std::string& copy_path,
                         std::uint64_t expected_size) {
  auto kept = open_side(kept_path, expected_size);
  if (!kept) {
    return kept.error();
  }
  auto copy = open_side(copy_path, expected_size);
  if (!copy) {
    return copy.error();
  }
  if (kept.value().look.device == copy.value().look.device &&
      kept.value().look.inode == copy.value().look.inode) {
    // Two names of one file: removing one is not removing a duplicate.
    return fail(kept_path + " and " + copy_path + " are the same file");
  }
  std::vector<unsigned char> a(kBufferSize);
  std::vector<unsigned char> b(kBufferSize);
  for (std::uint64_t left = expected_size; left > 0;) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBufferSize));
    if (!read_exactly(kept.value().handle, a, chunk) ||
        !read_exactly(copy.value().handle, b, chunk)) {
      const DWORD error = GetLastError();
      return fail("Cannot compare " + kept_path + " with " + copy_path + ": " +
                  os_error_reason(error != 0 ? errno_of(error) : EIO));
    }
    if (std::memcmp(a.data(), b.data(), chunk) != 0) {
      return fail(kept_path + " and " + copy_path + " differ");
    }
    left -= chunk;
  }
  return Unit{};
}

} // namespace cindral::core
