// Windows body of the removal engine. Every entry is opened by its own name without following it
// (FILE_FLAG_OPEN_REPARSE_POINT), looked at through that handle and deleted through the same
// handle, so what goes is exactly what was looked at: a link or junction loses only itself. A
// folder being emptied is held open without FILE_SHARE_DELETE, which keeps it and the folders
// above it from being renamed or replaced by a link meanwhile; at most kMaxHeld are held.
#include "core/remove_tree.hpp"

#include "core/path_text.hpp"
#include "core/removal_tally.hpp"
#include "core/windows/file_meta.hpp"
#include "core/windows/wide_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>
#include <winioctl.h>

namespace cindral::core {
namespace {

constexpr std::size_t kMaxHeld = 48;
constexpr int kMaxAttempts = 3;
constexpr DWORD kAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

// The extended disposition of Windows 10 1607 and later (FILE_DISPOSITION_INFO_EX), which the
// headers declare only for builds that require a later release than this one does.
struct DispositionEx {
  DWORD flags;
};
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;

// The reparse data of a mount point: a fixed header, then the names (REPARSE_DATA_BUFFER, which
// only the driver headers declare).
constexpr std::size_t kSubstituteOffsetAt = 8;
constexpr std::size_t kSubstituteLengthAt = 10;
constexpr std::size_t kPathBufferAt = 16;

class RemovalHandle {
public:
  RemovalHandle() = default;
  explicit RemovalHandle(HANDLE handle) : handle_(handle) {}
  RemovalHandle(const RemovalHandle&) = delete;
  RemovalHandle& operator=(const RemovalHandle&) = delete;
  RemovalHandle(RemovalHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  RemovalHandle& operator=(RemovalHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~RemovalHandle() { reset(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void reset() {
    if (valid()) {
      CloseHandle(handle_);
    }
    handle_ = INVALID_HANDLE_VALUE;
  }

private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Opens an entry itself for deletion; without FILE_SHARE_DELETE nobody can rename or delete it
// while the handle lives.
RemovalHandle open_entry(const std::wstring& path) {
  return RemovalHandle(
      CreateFileW(path.c_str(), kAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Holds a folder while it is emptied: no FILE_SHARE_DELETE, so nobody renames, removes or
// replaces it meanwhile, and no DELETE access of its own, so its listing can still be opened.
RemovalHandle open_hold(const std::wstring& path) {
  return RemovalHandle(
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

struct Look {
  DWORD attributes = 0;
  DWORD tag = 0;
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;
  std::uint64_t links = 1;
  FileTime modified, changed;
  std::uint64_t volume = 0, index = 0;
  bool link() const { return is_link(attributes, tag); }
  bool folder() const { return !link() && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// 0, or the Windows error.
DWORD look_at(HANDLE handle, Look& look) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  BY_HANDLE_FILE_INFORMATION id{};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0 ||
      GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) == 0 ||
      GetFileInformationByHandle(handle, &id) == 0) {
    return GetLastError();
  }
  look.attributes = basic.FileAttributes;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if ((look.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) != 0) {
    look.tag = tag.ReparseTag;
  }
  look.size = standard.Directory != 0 ? 0 : static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  look.allocated = static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
  look.links = standard.NumberOfLinks;
  look.modified = file_time_of(basic.LastWriteTime.QuadPart);
  look.changed = file_time_of(basic.ChangeTime.QuadPart);
  look.volume = id.dwVolumeSerialNumber;
  look.index = (std::uint64_t{id.nFileIndexHigh} << 32) | id.nFileIndexLow;
  return 0;
}

// Whether a mount point names a volume (a mounted drive) rather than a folder (a junction).
bool mounts_volume(HANDLE handle, const Look& look) {
  if (!look.link() || look.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return false;
  }
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                      static_cast<DWORD>(buffer.size()), &got, nullptr) == 0) {
    return true; // unreadable: kept, as a mounted volume would be
  }
  const auto field = [&](std::size_t at) {
    std::uint16_t value = 0;
    std::memcpy(&value, buffer.data() + at, sizeof value);
    return std::size_t{value};
  };
  if (got < kPathBufferAt) {
    return true;
  }
  const std::size_t offset = kPathBufferAt + field(kSubstituteOffsetAt);
  const std::size_t length = field(kSubstituteLengthAt);
  if (offset + length > got) {
    return true;
  }
  std::wstring name(length / sizeof(wchar_t), L'\0');
  std::memcpy(name.data(), buffer.data() + offset, name.size() * sizeof(wchar_t));
  return is_volume_target(name);
}

bool set_attributes(HANDLE handle, DWORD attributes) {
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

// Deletes the entry held by `handle` (the handle is closed). A read-only attribute is cleared
// first, on this entry only, and put back when the deletion fails.
DWORD delete_held(RemovalHandle& handle, const Look& look) {
  const bool read_only = (look.attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only && !set_attributes(handle.get(), look.attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return GetLastError();
  }
  const DWORD error = mark_for_deletion(handle.get());
  if (error != 0 && read_only) {
    set_attributes(handle.get(), look.attributes);
  }
  handle.reset();
  return error;
}

GoneEntry gone_entry(const Look& look) {
  return {look.volume, look.index, look.size, look.allocated, look.links};
}

bool gone(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Whether the folder `wide` (long form, no trailing separator but a drive root's) is the root of
// a volume: a drive or share root, or a folder on another volume than the folder holding it.
bool is_volume_root(const std::wstring& wide, const Look& look) {
  const std::size_t cut = wide.find_last_of(L'\\');
  const std::wstring_view unc = LR"(\\?\UNC\)";
  const bool share_root = wide.starts_with(unc) &&
                          wide.find(L'\\', wide.find(L'\\', unc.size()) + 1) == std::wstring::npos;
  if (cut == std::wstring::npos || cut + 1 == wide.size() || share_root) {
    return true; // "\\?\C:\" or "\\?\UNC\server\share"
  }
  std::wstring parent = wide.substr(0, cut);
  if (parent.back() == L':') {
    parent.push_back(L'\\');
  }
  HANDLE handle = open_for_metadata(parent, true);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known =
      handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) != 0;
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
  return !known || info.dwVolumeSerialNumber != look.volume;
}

// Swaps the deletion handle on a folder for a hold on the same folder; invalid when the name
// meanwhile leads elsewhere.
RemovalHandle hold_instead(RemovalHandle& entry, const std::wstring& path, const Look& look) {
  entry.reset();
  RemovalHandle hold = open_hold(path);
  Look now;
  if (hold.valid() && (look_at(hold.get(), now) != 0 || !now.folder() || now.index != look.index ||
                       now.volume != look.volume)) {
    hold.reset();
  }
  return hold;
}

struct RemovalFrame {
  RemovalHandle hold; // invalid while released to bound the handles in use
  Look look;
  std::string path;
  std::wstring wide;
  std::vector<std::wstring> names;
  std::size_t next = 0;
  bool kept = false;    // something below could not be removed, so this folder stays too
  bool refused = false; // the filter keeps this folder itself; its children may still go
};

class Remover {
public:
  Remover(std::string path, const RemoveOptions& options)
      : path_(std::move(path)), options_(options), tally_(report_, options) {}

  RemovalReport run();

private:
  void remove_entry(const std::wstring& name);
  void push_folder(RemovalHandle hold, const Look& look, std::string path, std::wstring wide,
                   bool refused);
  void finish_top();
  bool reacquire(RemovalFrame& frame);
  bool allowed(const std::string& path, const Look& look, bool start = false) const;
  void keep(RemovalFrame& frame, const std::string& path, DWORD error);
  void record(const std::string& path, int error);
  void fail_start(int error) {
    report_.start_error = error;
    record(path_, error);
  }

  const std::string path_;
  const RemoveOptions& options_;
  RemovalReport report_;
  RemovalTally tally_;
  std::vector<RemovalFrame> frames_;
  std::size_t lowest_held_ = 0; // frames below this index are released
  bool aborted_ = false;
};

RemovalReport Remover::run() {
  std::wstring wide = long_path(path_);
  while (wide.size() > 1 && wide.back() == L'\\' && wide[wide.size() - 2] != L':') {
    wide.pop_back();
  }
  RemovalHandle start = open_entry(wide);
  Look look;
  DWORD error = start.valid() ? look_at(start.get(), look) : GetLastError();
  if (error != 0) {
    fail_start(errno_of(error));
  } else if (look.folder()) {
    if (is_volume_root(wide, look)) {
      fail_start(EBUSY);
      return std::move(report_);
    }
    RemovalHandle hold = hold_instead(start, wide, look);
    if (!hold.valid()) {
      fail_start(errno_of(ERROR_SHARING_VIOLATION));
      return std::move(report_);
    }
    const bool refused = !options_.remove_start || !allowed(path_, look, true);
    push_folder(std::move(hold), look, path_, std::move(wide), refused);
    while (!frames_.empty() && !aborted_) {
      RemovalFrame& top = frames_.back();
      if (top.next < top.names.size()) {
        const std::wstring name = std::move(top.names[top.next++]);
        remove_entry(name);
      } else {
        finish_top();
      }
    }
  } else if (!options_.remove_start) {
    fail_start(look.link() ? ELOOP : ENOTDIR); // emptying a link empties its target
  } else if (mounts_volume(start.get(), look)) {
    fail_start(EBUSY);
  } else if (!allowed(path_, look, true)) {
    // kept by choice: no error
  } else if (options_.dry_run || (error = delete_held(start, look)) == 0) {
    tally_.file_went(path_, gone_entry(look));
    report_.start_removed = !options_.dry_run;
  } else {
    fail_start(errno_of(error));
  }
  tally_.finish();
  return std::move(report_);
}

void Remover::push_folder(RemovalHandle hold, const Look& look, std::string path, std::wstring wide,
                          bool refused) {
  if (frames_.size() - lowest_held_ >= kMaxHeld) {
    frames_[lowest_held_++].hold.reset();
  }
  RemovalFrame frame;
  frame.hold = std::move(hold);
  frame.look = look;
  frame.path = std::move(path);
  frame.wide = std::move(wide);
  frame.refused = refused;
  std::wstring pattern = frame.wide + L"\\*";
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  DWORD error = find == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring_view name = data.cFileName;
      if (name != L"." && name != L"..") {
        frame.names.emplace_back(name);
      }
    } while (FindNextFileW(find, &data) != 0);
    error = GetLastError() == ERROR_NO_MORE_FILES ? 0 : GetLastError();
    FindClose(find);
  }
  frames_.push_back(std::move(frame));
  tally_.open_folder();
  if (error != 0 && error != ERROR_FILE_NOT_FOUND) {
    report_.start_error = frames_.size() == 1 ? errno_of(error) : report_.start_error;
    keep(frames_.back(), frames_.back().path, error);
  }
  if (options_.after_listing) {
    options_.after_listing(frames_.back().path);
  }
}

void Remover::remove_entry(const std::wstring& name) {
  RemovalFrame& parent = frames_.back();
  const std::string path = join_path(parent.path, narrow(name));
  std::wstring wide = parent.wide + L"\\" + name;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    RemovalHandle entry = open_entry(wide);
    Look look;
    const DWORD error = entry.valid() ? look_at(entry.get(), look) : GetLastError();
    if (gone(error)) {
      return;
    }
    if (error != 0) {
      return keep(parent, path, error);
    }
    const bool may_go = allowed(path, look);
    if (look.folder()) {
      RemovalHandle hold = hold_instead(entry, wide, look);
      if (!hold.valid()) {
        continue; // replaced since the look: look again
      }
      return push_folder(std::move(hold), look, path, std::move(wide), !may_go);
    }
    if (!may_go) {
      parent.kept = true; // kept by choice: no error
      return;
    }
    if (mounts_volume(entry.get(), look)) {
      return keep(parent, path, ERROR_BUSY); // another volume: never entered nor unmounted
    }
    const DWORD deleted = options_.dry_run ? 0 : delete_held(entry, look);
    if (deleted == 0) {
      tally_.file_went(options_.record ? path : std::string(), gone_entry(look));
      return;
    }
    if (gone(deleted)) {
      return;
    }
    return keep(parent, path, deleted);
  }
  keep(parent, path, ERROR_BUSY);
}

void Remover::finish_top() {
  const std::size_t index = frames_.size() - 1;
  if (index > 0 && !reacquire(frames_[index - 1])) {
    return;
  }
  RemovalFrame& top = frames_[index];
  const bool remove = !(top.kept || top.refused);
  const GoneEntry entry = gone_entry(top.look);
  DWORD error = 0;
  bool went = false;
  if (remove && options_.dry_run) {
    went = true;
  } else if (remove && (top.hold.valid() || reacquire(top))) {
    top.hold.reset(); // the deletion handle asks for what the hold does not share
    RemovalHandle doomed = open_entry(top.wide);
    Look now;
    error = doomed.valid() ? look_at(doomed.get(), now) : GetLastError();
    if (error == 0 && (now.index != top.look.index || now.volume != top.look.volume)) {
      error = ERROR_BUSY; // replaced after the hold was let go: whatever is there now stays
    }
    if (error == 0) {
      error = delete_held(doomed, now);
    }
    if (error == 0 || gone(error)) {
      went = error == 0;
      report_.start_removed = index == 0;
    }
  }
  tally_.close_folder(went, options_.record ? top.path : std::string(), entry);
  const bool stays = !remove || (error != 0 && !gone(error)) || aborted_;
  std::string path = std::move(top.path);
  frames_.pop_back();
  lowest_held_ = std::min(lowest_held_, frames_.size());
  if (frames_.empty()) {
    if (remove && stays && !aborted_) {
      fail_start(errno_of(error));
    }
    return;
  }
  if (stays) {
    frames_.back().kept = true; // kept by choice or for what stays inside, reported there
  }
  if (remove && stays && !aborted_) {
    keep(frames_.back(), path, error);
  }
}

// Holds a released folder again by its path, which the deeper holds kept from changing; a
// folder that is not the one released all the same stops the removal rather than touch another.
bool Remover::reacquire(RemovalFrame& frame) {
  if (frame.hold.valid()) {
    return true;
  }
  RemovalHandle hold = open_hold(frame.wide);
  Look look;
  if (!hold.valid() || look_at(hold.get(), look) != 0 || !look.folder() ||
      look.volume != frame.look.volume || look.index != frame.look.index) {
    report_.add(OsError{frame.path, EAGAIN, "moved during removal, not removed"});
    aborted_ = true;
    return false;
  }
  frame.hold = std::move(hold);
  return true;
}

bool Remover::allowed(const std::string& path, const Look& look, bool start) const {
  if (!options_.may_remove || (start && !options_.ask_about_start)) {
    return true;
  }
  return options_.may_remove(RemovalCandidate{path, look.folder(), 0, look.modified, look.changed,
                                              look.volume, look.index, start});
}

void Remover::keep(RemovalFrame& frame, const std::string& path, DWORD error) {
  record(path, errno_of(error));
  frame.kept = true;
}

void Remover::record(const std::string& path, int error) {
  report_.add(OsError{path, error, {}});
}

} // namespace

RemovalReport remove_tree(const std::string& path, const RemoveOptions& options) {
  if (path.empty()) {
    RemovalReport report;
    report.start_error = ENOENT;
    report.add(OsError{path, ENOENT, {}});
    return report;
  }
  return Remover(path, options).run();
}

} // namespace cindral::core
