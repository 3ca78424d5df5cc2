// Windows entry metadata from handles, and the reparse-point rules.
#include "core/windows/file_meta.hpp"

namespace cindral::core {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kEpochDifference = 11'644'473'600; // seconds from 1601 to 1970

} // namespace

// Division truncates toward zero, so a negative remainder borrows one second. For -5 ticks,
// seconds becomes -1 and ticks 9'999'995. Ticks count 100 ns, hence ticks * 100 nanoseconds.
FileTime file_time_of(std::int64_t windows_time) {
  std::int64_t seconds = windows_time / kTicksPerSecond;
  std::int64_t ticks = windows_time % kTicksPerSecond;
  if (ticks < 0) {
    ticks += kTicksPerSecond;
    --seconds;
  }
  return {seconds - kEpochDifference, ticks * 100};
}

// Only the prefix is compared, ordinally and ignoring case. A shorter name is rejected first, so
// the compare never reads past its end.
bool is_volume_target(std::wstring_view substitute_name) {
  constexpr std::wstring_view kVolume = LR"(\??\Volume{)";
  return substitute_name.size() >= kVolume.size() &&
         CompareStringOrdinal(substitute_name.data(), static_cast<int>(kVolume.size()),
                              kVolume.data(), static_cast<int>(kVolume.size()), TRUE) == CSTR_EQUAL;
}

HANDLE open_for_metadata(const std::wstring& long_path, bool follow) {
  // Backup semantics lets a folder open like a file. Full sharing keeps this attribute-only open
  // from blocking other users of the entry.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(long_path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

bool fill_from_handle(HANDLE handle, WalkEntry& entry) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) {
    return false;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // A reparse point whose tag cannot be read gets tag 0, which is_link counts as a link, so it is
  // reported but never entered.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) == 0) {
    tag.ReparseTag = 0;
  }
  entry.kind = kind_of(info.dwFileAttributes, tag.ReparseTag);
  entry.size = entry.kind == EntryKind::Directory
                   ? 0
                   : (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  FILE_STANDARD_INFO standard{};
  // When the allocation size cannot be had, the logical size is reported instead.
  entry.allocated =
      GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) != 0
          ? static_cast<std::uint64_t>(standard.AllocationSize.QuadPart)
          : entry.size;
  entry.modified = file_time_of(info.ftLastWriteTime);
  entry.accessed = file_time_of(info.ftLastAccessTime);
  // The volume serial number and file index are the device and inode that the duplicate check
  // compares to spot two names of one file.
  entry.device = info.dwVolumeSerialNumber;
  entry.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  entry.links = info.nNumberOfLinks;
  entry.uid = 0;
  return true;
}

} // namespace cindral::core
