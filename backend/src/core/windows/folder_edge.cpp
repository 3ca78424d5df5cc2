// The folder edge on Windows: entries opened relative to the folder holding them (NtCreateFile
// with a root directory, so depth never meets a path limit and a renamed folder above changes
// nothing), never through a reparse point that names another place, and listings read through
// the folder's handle (FileIdBothDirectoryInfo: sizes, times and file index come with each name).
// Handles share reading, writing and deletion, as descriptors do on POSIX: what they hold is
// found again by identity, not kept in place.
#include "core/folder_edge.hpp"

#include "core/windows/file_meta.hpp"
#include "core/windows/wide_text.hpp"

#include <cstddef>
#include <cstring>
#include <windows.h>
#include <winternl.h>

namespace cindral::core {
namespace {

// Large enough that a folder of a few hundred names is read in one call.
constexpr std::size_t kListingBatch = std::size_t{64} * 1024;
// A name of one component: 255 UTF-16 units on NTFS, and a NUL.
constexpr int kMaxNameUnits = 512;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kListAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK kLookAccess = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr std::size_t kNameAt = offsetof(FILE_ID_BOTH_DIR_INFO, FileName);

// The two ntdll functions of a relative open, found at run time (the import libraries the build
// links do not include ntdll's).
struct NtFunctions {
  decltype(&NtCreateFile) create = nullptr;
  decltype(&RtlNtStatusToDosError) to_dos_error = nullptr;
};

template <class Function> Function ntdll_function(HMODULE ntdll, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)));
}

const NtFunctions& nt() {
  static const NtFunctions functions = [] {
    NtFunctions loaded;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"); ntdll != nullptr) {
      loaded.create = ntdll_function<decltype(&NtCreateFile)>(ntdll, "NtCreateFile");
      loaded.to_dos_error =
          ntdll_function<decltype(&RtlNtStatusToDosError)>(ntdll, "RtlNtStatusToDosError");
    }
    return loaded;
  }();
  return functions;
}

int last_errno() {
  const DWORD error = GetLastError();
  return errno_of(error != 0 ? error : ERROR_GEN_FAILURE);
}

// Opens the entry `name` of the folder `parent` itself (one component, no separator); 0 and the
// handle in `out`, or the errno.
int open_relative(const FolderHandle& parent, const char* name, ACCESS_MASK access, ULONG options,
                  FolderHandle& out) {
  if (name[0] == '\0' || std::strpbrk(name, "\\/") != nullptr || nt().create == nullptr) {
    return nt().create == nullptr ? ENOSYS : EINVAL;
  }
  wchar_t wide[kMaxNameUnits];
  const int units = MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, kMaxNameUnits);
  if (units <= 1) {
    return units == 0 ? ENAMETOOLONG : EINVAL;
  }
  UNICODE_STRING text{};
  text.Buffer = wide;
  text.Length = static_cast<USHORT>((units - 1) * sizeof(wchar_t));
  text.MaximumLength = static_cast<USHORT>(units * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = parent.get();
  attributes.ObjectName = &text;
  attributes.Attributes = OBJ_CASE_INSENSITIVE; // as CreateFileW names are
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status =
      nt().create(&handle, access, &attributes, &io, nullptr, 0, kShareAll, FILE_OPEN,
                  options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
  if (!NT_SUCCESS(status)) {
    return errno_of(nt().to_dos_error(status));
  }
  out = FolderHandle(handle);
  return 0;
}

// 0 when the handle holds a folder and not a link; ELOOP for a link, ENOTDIR for anything else.
int plain_folder_error(const FolderHandle& folder) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &info, sizeof info) == 0) {
    return last_errno();
  }
  switch (kind_of(info.FileAttributes, info.ReparseTag)) {
  case EntryKind::Directory:
    return 0;
  case EntryKind::Symlink:
    return ELOOP;
  default:
    return ENOTDIR;
  }
}

FolderOpen folder_or_error(FolderHandle folder, int error) {
  FolderOpen out;
  out.error = error;
  if (error == 0) {
    out.folder = std::move(folder);
  }
  return out;
}

FolderOpen open_by_path(const std::wstring& long_path, DWORD flags) {
  FolderHandle folder(CreateFileW(long_path.c_str(), kListAccess, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
  if (!folder.valid()) {
    return folder_or_error({}, last_errno());
  }
  const int error = plain_folder_error(folder);
  return folder_or_error(std::move(folder), error);
}

int look_through(const FolderHandle& handle, WalkEntry& out) {
  return fill_from_handle(handle.get(), out) ? 0 : last_errno();
}

// The fixed part of the listing record at `at`.
FILE_ID_BOTH_DIR_INFO listing_record(const std::vector<char>& buffer, std::size_t at) {
  FILE_ID_BOTH_DIR_INFO record{};
  std::memcpy(&record, buffer.data() + at, kNameAt);
  return record;
}

// The offset of the last record of the chain starting at `at`.
std::size_t last_record(const std::vector<char>& buffer, std::size_t at) {
  for (DWORD next = listing_record(buffer, at).NextEntryOffset; next != 0;
       next = listing_record(buffer, at).NextEntryOffset) {
    at += next;
  }
  return at;
}

// Where the record at `at` ends, rounded up to the alignment records keep.
std::size_t record_end(const std::vector<char>& buffer, std::size_t at) {
  const std::size_t end = at + kNameAt + listing_record(buffer, at).FileNameLength;
  return (end + 7) & ~std::size_t{7};
}

} // namespace

FolderOpen open_folder(const std::string& path) {
  return open_by_path(long_path(path), 0);
}

FolderOpen open_folder_trusting_own_links(std::string_view path) {
  return open_by_path(long_path(path), 0);
}

FolderOpen open_child_folder(const FolderHandle& parent, const char* name,
                             std::uint64_t /*device*/) {
  // Another volume is reached only through a mount point, which is a reparse point: refused as
  // a link, so the device needs no comparing here.
  FolderHandle folder;
  int error = open_relative(parent, name, kListAccess,
                            FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, folder);
  if (error == 0) {
    error = plain_folder_error(folder);
  }
  return folder_or_error(std::move(folder), error);
}

FolderOpen open_parent_folder(const FolderHandle& child) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(child.get(), path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
      return folder_or_error({}, last_errno());
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  const std::size_t cut = path.find_last_of(L'\\');
  if (cut == std::wstring::npos || cut + 1 == path.size()) {
    return folder_or_error({}, ENOENT); // a volume's root
  }
  path.resize(cut);
  if (path.back() == L':') {
    path.push_back(L'\\');
  }
  return open_by_path(path, FILE_FLAG_OPEN_REPARSE_POINT);
}

int folder_identity(const FolderHandle& folder, FolderIdentity& out) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(folder.get(), &info) == 0) {
    return last_errno();
  }
  out = {info.dwVolumeSerialNumber,
         (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return 0;
}

int look_at_child(const FolderHandle& parent, const char* name, bool follow, WalkEntry& out) {
  FolderHandle entry;
  const int error =
      open_relative(parent, name, kLookAccess, follow ? 0 : FILE_OPEN_REPARSE_POINT, entry);
  return error != 0 ? error : look_through(entry, out);
}

int look_at_path(const std::string& path, bool follow, WalkEntry& out) {
  const FolderHandle entry(open_for_metadata(long_path(path), follow));
  return entry.valid() ? look_through(entry, out) : last_errno();
}

int look_at_folder(const FolderHandle& folder, WalkEntry& out) {
  return look_through(folder, out);
}

bool FolderReader::next(const FolderHandle& folder, FolderEntry& out) {
  while (!take(out)) {
    if (!fill(folder)) {
      return false;
    }
  }
  return true;
}

// The next record read but "." and ".."; false when the buffer holds no more.
bool FolderReader::take(FolderEntry& out) {
  while (pos_ < end_) {
    const FILE_ID_BOTH_DIR_INFO record = listing_record(buffer_, pos_);
    const auto* name = reinterpret_cast<const wchar_t*>(buffer_.data() + pos_ + kNameAt); // NOLINT
    pos_ = record.NextEntryOffset == 0 ? end_ : pos_ + record.NextEntryOffset;
    const std::wstring_view text(name, record.FileNameLength / sizeof(wchar_t));
    if (text == L"." || text == L"..") {
      continue;
    }
    const int units = static_cast<int>(text.size());
    name_.resize(text.size() * 3); // the most UTF-8 bytes one UTF-16 unit takes
    name_.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), units, name_.data(),
                            static_cast<int>(name_.size()), nullptr, nullptr)));
    out.name = name_;
    // For a reparse point the field that holds the size of extended attributes holds its tag.
    const DWORD tag =
        (record.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? record.EaSize : 0;
    out.kind = kind_of(record.FileAttributes, tag);
    out.kind_known = true;
    out.identity = static_cast<std::uint64_t>(record.FileId.QuadPart);
    out.has_sizes = true;
    out.size = out.kind == EntryKind::Directory
                   ? 0
                   : static_cast<std::uint64_t>(record.EndOfFile.QuadPart);
    out.allocated = static_cast<std::uint64_t>(record.AllocationSize.QuadPart);
    out.modified = file_time_of(record.LastWriteTime.QuadPart);
    out.accessed = file_time_of(record.LastAccessTime.QuadPart);
    return true;
  }
  return false;
}

// One more batch from the folder; false at its end or on an error (kept for take_error).
bool FolderReader::fill(const FolderHandle& folder) {
  if (eof_ || !folder.valid()) {
    return false;
  }
  if (buffer_.size() < kListingBatch) {
    buffer_.resize(kListingBatch);
  }
  const FILE_INFO_BY_HANDLE_CLASS request =
      started_ ? FileIdBothDirectoryInfo : FileIdBothDirectoryRestartInfo;
  started_ = true;
  if (GetFileInformationByHandleEx(folder.get(), request, buffer_.data(), kListingBatch) == 0) {
    const DWORD error = GetLastError();
    error_ = error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND ? 0 : errno_of(error);
    eof_ = true;
    return false;
  }
  pos_ = 0;
  end_ = kListingBatch; // the chain of records ends before
  return true;
}

int FolderReader::read_rest(const FolderHandle& folder) {
  // The records still ahead move to the front, and each batch read after them is chained on.
  constexpr std::size_t kNone = SIZE_MAX;
  std::size_t last = kNone;
  std::size_t used = 0;
  if (pos_ < end_) {
    const std::size_t tail = last_record(buffer_, pos_);
    used = record_end(buffer_, tail) - pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, used);
    last = tail - pos_;
  }
  int error = 0;
  while (!eof_ && folder.valid()) {
    buffer_.resize(used + kListingBatch);
    const FILE_INFO_BY_HANDLE_CLASS request =
        started_ ? FileIdBothDirectoryInfo : FileIdBothDirectoryRestartInfo;
    started_ = true;
    if (GetFileInformationByHandleEx(folder.get(), request, buffer_.data() + used, kListingBatch) ==
        0) {
      const DWORD code = GetLastError();
      error = code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND ? 0 : errno_of(code);
      eof_ = true;
      break;
    }
    if (last != kNone) {
      const auto next = static_cast<DWORD>(used - last);
      std::memcpy(buffer_.data() + last, &next, sizeof next); // NextEntryOffset comes first
    }
    last = last_record(buffer_, used);
    used = record_end(buffer_, last);
  }
  pos_ = 0;
  end_ = used;
  eof_ = true;
  return error;
}

std::size_t FolderReader::batch_bytes() {
  return kListingBatch;
}

} // namespace cindral::core
