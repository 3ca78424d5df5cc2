// Windows remover edge. Every entry is opened by its name relative to a held folder (NtCreateFile
// with a root directory) without following it (FILE_OPEN_REPARSE_POINT), looked at through that
// handle and deleted through the same handle, so what goes is exactly what was looked at: a link
// or junction loses only itself. While the engine decides, nobody else may delete or rename the
// entry (FILE_SHARE_DELETE is not given).
#include "core/folder_remover.hpp"

#include "core/windows/file_meta.hpp"
#include "core/windows/folder_listing.hpp"
#include "core/windows/wide_text.hpp"

#include <cerrno>
#include <windows.h>
#include <winternl.h>

namespace cindral::core {
namespace {

constexpr DWORD kRemovalAccess =
    DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kRemovalSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG kRemovalOptions =
    FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT;

// The extended disposition of Windows 10 1607 and later (FILE_DISPOSITION_INFO_EX), which the
// headers declare only for builds that require a later release than this one does.
struct DispositionEx {
  DWORD flags;
};
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;

using RemovalCreateFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                         PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using RemovalStatusFn = ULONG(NTAPI*)(NTSTATUS);

// The native calls that open a name relative to a handle; ntdll is in every process.
struct RemovalCalls {
  RemovalCreateFn create = nullptr;
  RemovalStatusFn status_to_error = nullptr;
};

template <class Fn> Fn removal_call(const char* name) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Through void (*)(): the one function pointer type any other may be cast from and to.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)));
}

const RemovalCalls& removal_calls() {
  static const RemovalCalls calls{removal_call<RemovalCreateFn>("NtCreateFile"),
                                  removal_call<RemovalStatusFn>("RtlNtStatusToDosError")};
  return calls;
}

// Opens `name` (one component) of the folder held by `parent`, never following it; invalid with
// the Windows error in `error`.
UniqueHandle open_for_removal(HANDLE parent, const std::string& name, DWORD access, ULONG share,
                              ULONG options, DWORD& error) {
  const RemovalCalls& calls = removal_calls();
  if (calls.create == nullptr || calls.status_to_error == nullptr) {
    error = ERROR_NOT_SUPPORTED;
    return {};
  }
  std::wstring wide = widen(name);
  if (wide.empty() || wide.find_first_of(L"\\/") != std::wstring::npos ||
      wide.size() * sizeof(wchar_t) > 0xFFFE) {
    error = ERROR_INVALID_NAME;
    return {};
  }
  UNICODE_STRING text{};
  text.Buffer = wide.data();
  text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = parent;
  attributes.ObjectName = &text;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK status_block{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS status = calls.create(&handle, access, &attributes, &status_block, nullptr, 0,
                                       share, FILE_OPEN, options, nullptr, 0);
  if (status < 0) {
    error = calls.status_to_error(status);
    return {};
  }
  error = 0;
  return UniqueHandle(handle);
}

// The look through a handle on the entry; error set when it cannot be had.
RemovalLook removal_look(HANDLE handle) {
  RemovalLook look;
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  BY_HANDLE_FILE_INFORMATION id{};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0 ||
      GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) == 0 ||
      GetFileInformationByHandle(handle, &id) == 0) {
    look.error = errno_of(GetLastError());
    return look;
  }
  const DWORD attributes = basic.FileAttributes;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) == 0) {
    tag.ReparseTag = 0;
  }
  look.link = is_link(attributes, tag.ReparseTag);
  look.folder = !look.link && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A mount point naming a volume (a mounted drive) rather than a folder (a junction); one whose
  // target cannot be read is kept as a mounted volume would be.
  if (look.link && tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT) {
    const auto target = mount_point_target(handle);
    look.mount = !target || is_volume_target(*target);
  }
  look.size = standard.Directory != 0 ? 0 : static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  look.allocated = static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
  look.links = standard.NumberOfLinks;
  look.modified = file_time_of(basic.LastWriteTime.QuadPart);
  look.changed = file_time_of(basic.ChangeTime.QuadPart);
  look.device = id.dwVolumeSerialNumber;
  look.inode = (std::uint64_t{id.nFileIndexHigh} << 32) | id.nFileIndexLow;
  return look;
}

// The entry's attributes; 0 when they cannot be read.
DWORD entry_attributes(HANDLE handle) {
  FILE_BASIC_INFO basic{};
  return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0
             ? basic.FileAttributes
             : 0;
}

bool set_entry_attributes(HANDLE handle, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Marks the entry for deletion: with POSIX semantics its name goes as soon as the handle closes,
// even while another program holds it open; systems without them get the classic disposition.
DWORD mark_for_deletion(HANDLE handle) {
  DispositionEx extended{kDispositionDelete | kDispositionPosixSemantics};
  if (SetFileInformationByHandle(handle, kDispositionInfoEx, &extended, sizeof extended) != 0) {
    return 0;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_INVALID_FUNCTION &&
      error != ERROR_NOT_SUPPORTED) {
    return error;
  }
  FILE_DISPOSITION_INFO classic{};
  classic.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &classic, sizeof classic) != 0
             ? 0
             : GetLastError();
}

// Deletes the entry held by `handle` (the handle is closed): 0 or the errno. A read-only
// attribute is cleared first, on this entry only, and put back when the deletion fails.
int delete_held(UniqueHandle& handle) {
  const DWORD attributes = entry_attributes(handle.get());
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only && !set_entry_attributes(handle.get(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return errno_of(GetLastError());
  }
  const DWORD error = mark_for_deletion(handle.get());
  if (error != 0 && read_only) {
    set_entry_attributes(handle.get(), attributes);
  }
  handle.reset();
  return error == 0 ? 0 : errno_of(error);
}

} // namespace

RemovalChild::RemovalChild(const FolderHandle& parent, std::string name)
    : parent_(parent), name_(std::move(name)) {
  DWORD error = 0;
  entry_ = open_for_removal(parent_.get(), name_, kRemovalAccess, kRemovalSharing, kRemovalOptions,
                            error);
  if (!entry_.valid()) {
    look_.error = errno_of(error);
    return;
  }
  look_ = removal_look(entry_.get());
}

RemovalChild::~RemovalChild() = default;

int RemovalChild::remove() {
  if (!entry_.valid()) {
    return EBADF;
  }
  return delete_held(entry_);
}

EnteredFolder RemovalChild::enter() {
  entry_.reset(); // the folder is deleted through a handle of its own once emptied
  EnteredFolder entered;
  FolderOpen opened = open_child_folder(parent_, name_.c_str(), look_.device);
  if (opened.error != 0) {
    entered.error = opened.error;
    entered.changed = opened.error == ELOOP || opened.error == ENOTDIR;
    return entered;
  }
  FolderIdentity now;
  if (folder_identity(opened.folder, now) != 0 || now.device != look_.device ||
      now.inode != look_.inode) {
    entered.changed = true; // replaced since the look: look again
    return entered;
  }
  entered.folder = std::move(opened.folder);
  return entered;
}

int remove_empty_folder(const FolderHandle& parent, const std::string& name,
                        const RemovalLook& entered) {
  DWORD error = 0;
  UniqueHandle doomed =
      open_for_removal(parent.get(), name, kRemovalAccess, kRemovalSharing, kRemovalOptions, error);
  if (!doomed.valid()) {
    return errno_of(error);
  }
  const RemovalLook now = removal_look(doomed.get());
  if (now.error != 0) {
    return now.error;
  }
  if (!now.same_entry(entered)) {
    return EBUSY; // replaced after the folder was let go: whatever is there now stays
  }
  return delete_held(doomed);
}

// A folder's read-only attribute keeps nothing in it from being deleted: nothing to change.
bool make_folder_writable(const FolderHandle& /*folder*/) {
  return false;
}

RemovalStart open_removal_start(const std::string& path) {
  RemovalStart start;
  if (path.empty()) {
    start.error = ENOENT;
    return start;
  }
  std::wstring wide = long_path(path);
  while (wide.size() > 1 && wide.back() == L'\\' && wide[wide.size() - 2] != L':') {
    wide.pop_back();
  }
  const std::size_t cut = wide.find_last_of(L'\\');
  const std::wstring_view unc = LR"(\\?\UNC\)";
  const bool share_root = wide.starts_with(unc) &&
                          wide.find(L'\\', wide.find(L'\\', unc.size()) + 1) == std::wstring::npos;
  if (cut == std::wstring::npos || cut + 1 == wide.size() || share_root) {
    start.error = EBUSY; // "\\?\C:\" or "\\?\UNC\server\share": the root of a volume
    return start;
  }
  std::wstring parent = wide.substr(0, cut);
  if (parent.back() == L':') {
    parent.push_back(L'\\');
  }
  // The way to the start is followed as the system resolves any path; the start itself is not.
  FolderOpen held = open_folder_trusting_own_links(narrow(parent));
  if (held.error != 0) {
    start.error = held.error;
    return start;
  }
  start.parent = std::move(held.folder);
  start.name = narrow(std::wstring_view(wide).substr(cut + 1));
  return start;
}

} // namespace cindral::core
