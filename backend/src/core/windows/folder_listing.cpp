// Folder listings through FileIdBothDirectoryInfo, and the target of a mount point.
#include "core/windows/folder_listing.hpp"

#include <cstddef>
#include <cstring>
#include <memory>
#include <winioctl.h>

namespace cindral::core {
namespace {

// Large enough that a folder of a few hundred names is read in one call.
constexpr std::size_t kListingBuffer = std::size_t{64} * 1024;

// Offsets in REPARSE_DATA_BUFFER (declared only in the driver kit): the tag, the data length and
// a reserved word, then the mount point's substitute name offset and length, its print name
// offset and length, and the path buffer they point into.
constexpr std::size_t kMountSubstituteOffsetAt = 8;
constexpr std::size_t kMountSubstituteLengthAt = 10;
constexpr std::size_t kMountPathBufferAt = 16;

std::int64_t ticks(const LARGE_INTEGER& value) {
  return static_cast<std::int64_t>(value.QuadPart);
}

// Appends the records of one filled buffer to `out`.
void take_records(const unsigned char* buffer, std::vector<ListedEntry>& out) {
  for (std::size_t at = 0;;) {
    FILE_ID_BOTH_DIR_INFO record{};
    std::memcpy(&record, buffer + at, offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
    const auto* name =
        reinterpret_cast<const wchar_t*>(buffer + at + offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
    const std::wstring_view text(name, record.FileNameLength / sizeof(wchar_t));
    if (text != L"." && text != L"..") {
      ListedEntry& entry = out.emplace_back();
      entry.name.assign(text);
      entry.attributes = record.FileAttributes;
      // For a reparse point the field that holds the size of extended attributes holds its tag.
      entry.reparse_tag =
          (record.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? record.EaSize : 0;
      entry.size = static_cast<std::uint64_t>(record.EndOfFile.QuadPart);
      entry.allocated = static_cast<std::uint64_t>(record.AllocationSize.QuadPart);
      entry.file_id = static_cast<std::uint64_t>(record.FileId.QuadPart);
      entry.written = ticks(record.LastWriteTime);
    }
    if (record.NextEntryOffset == 0) {
      return;
    }
    at += record.NextEntryOffset;
  }
}

} // namespace

HANDLE open_folder_for_listing(const std::wstring& long_path) {
  return CreateFileW(long_path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

unsigned long read_folder_listing(HANDLE folder, std::vector<ListedEntry>& out) {
  out.clear();
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kListingBuffer);
  FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder, request, buffer.get(), kListingBuffer) != 0) {
    take_records(buffer.get(), out);
    request = FileIdBothDirectoryInfo;
  }
  const DWORD error = GetLastError();
  return error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND ? 0 : error;
}

std::optional<std::wstring> mount_point_target(HANDLE handle) {
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                      static_cast<DWORD>(buffer.size()), &got, nullptr) == 0 ||
      got < kMountPathBufferAt) {
    return std::nullopt;
  }
  const auto field = [&](std::size_t at) {
    std::uint16_t value = 0;
    std::memcpy(&value, buffer.data() + at, sizeof value);
    return std::size_t{value};
  };
  const std::size_t offset = kMountPathBufferAt + field(kMountSubstituteOffsetAt);
  const std::size_t length = field(kMountSubstituteLengthAt);
  if (offset + length > got) {
    return std::nullopt;
  }
  std::wstring name(length / sizeof(wchar_t), L'\0');
  std::memcpy(name.data(), buffer.data() + offset, name.size() * sizeof(wchar_t));
  return name;
}

} // namespace cindral::core
