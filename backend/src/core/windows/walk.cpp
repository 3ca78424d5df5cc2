// The tree walk on Windows: FindFirstFileExW listings read whole into memory one folder at a
// time, so at most two handles are open at any depth (the folder being listed and the hold on
// it), and an explicit stack of folders instead of recursion. Paths are handed to the system in
// the extended-length form (\\?\), so depth and name length are limited only by the system.
#include "core/walk.hpp"

#include "core/excluded_folders.hpp"
#include "core/path_text.hpp"
#include "core/windows/file_meta.hpp"
#include "core/windows/wide_text.hpp"

#include <utility>
#include <vector>

namespace cindral::core {
namespace {

// One name of a listing with what the listing itself tells of it.
struct Listed {
  std::wstring name;
  std::uint32_t attributes = 0;
  std::uint32_t reparse_tag = 0;
  std::uint64_t size = 0;
  FILETIME written{}, accessed{};
};

struct WalkFrame {
  std::vector<Listed> entries;
  std::size_t next = 0;
  std::size_t path_len = 0; // the folder's path text is path_[0, path_len)
  std::size_t wide_len = 0; // and its long form wide_[0, wide_len)
  std::uint64_t depth = 0;
};

// Holds a folder open while its listing is read: without FILE_SHARE_DELETE it cannot be renamed,
// removed or replaced by a link meanwhile, and neither can the folders above it.
class FolderHold {
public:
  explicit FolderHold(const std::wstring& long_path)
      : handle_(CreateFileW(long_path.c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)) {}
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;
  ~FolderHold() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // The held entry is still a folder and not a link.
  bool is_plain_folder() const {
    FILE_ATTRIBUTE_TAG_INFO info{};
    return handle_ != INVALID_HANDLE_VALUE &&
           GetFileInformationByHandleEx(handle_, FileAttributeTagInfo, &info, sizeof info) != 0 &&
           kind_of(info.FileAttributes, info.ReparseTag) == EntryKind::Directory;
  }

private:
  HANDLE handle_;
};

// Every name in the folder at `long_path` but "." and ".."; 0, or the system error that kept it
// from being listed whole.
DWORD read_listing(const std::wstring& long_path, std::vector<Listed>& out) {
  std::wstring pattern = long_path;
  if (!pattern.empty() && pattern.back() != L'\\') {
    pattern.push_back(L'\\');
  }
  pattern.push_back(L'*');
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : error; // not found: an empty folder on some
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") {
      continue;
    }
    Listed entry;
    entry.name.assign(name);
    entry.attributes = data.dwFileAttributes;
    entry.reparse_tag =
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
    entry.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    entry.written = data.ftLastWriteTime;
    entry.accessed = data.ftLastAccessTime;
    out.push_back(std::move(entry));
  } while (FindNextFileW(find, &data) != 0);
  const DWORD error = GetLastError();
  FindClose(find);
  return error == ERROR_NO_MORE_FILES ? 0 : error;
}

class Walker {
public:
  Walker(std::string start, const WalkOptions& options, const WalkCallback& on_entry)
      : options_(options), on_entry_(on_entry), path_(std::move(start)) {
    if (options_.excluded != nullptr) {
      excluded_ = options_.excluded->for_walk(path_);
    }
  }

  WalkStats run() {
    if (enter_start()) {
      while (!stack_.empty()) {
        WalkFrame& top = stack_.back();
        if (top.next == top.entries.size()) {
          stack_.pop_back();
        } else if (!visit(stack_.size() - 1)) {
          stats_.stopped = true;
          break;
        }
      }
    }
    return stats_;
  }

private:
  // Reports the start (followed if a link) and lists it; false when there is nothing to walk.
  bool enter_start() {
    if (excluded_.everything()) {
      return false;
    }
    wide_ = long_path(path_);
    WalkEntry entry;
    HANDLE handle = open_for_metadata(wide_, true);
    const bool known = handle != INVALID_HANDLE_VALUE && fill_from_handle(handle, entry);
    const DWORD error = known ? 0 : GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
    if (!known) {
      skip(error);
      return false;
    }
    start_device_ = entry.device;
    WalkControl control = WalkControl::Continue;
    if (options_.include_start) {
      entry.path = path_;
      entry.name = last_component(without_trailing_separators(path_));
      ++stats_.entries;
      control = on_entry_(entry);
      if (control == WalkControl::Stop) {
        stats_.stopped = true;
        return false;
      }
    }
    // The start was followed: a link to a folder is walked as that folder.
    if (entry.kind != EntryKind::Directory || options_.max_depth == 0 ||
        control != WalkControl::Continue) {
      return false;
    }
    WalkFrame frame;
    if (const DWORD error = read_listing(wide_, frame.entries); error != 0) {
      skip(error);
      return false;
    }
    push(std::move(frame), 0);
    return true;
  }

  // One entry of the top folder; false when the callback asked to stop.
  bool visit(std::size_t top) {
    const Listed& listed = stack_[top].entries[stack_[top].next++];
    const std::uint64_t depth = stack_[top].depth + 1;
    const std::size_t name_off = append_name(stack_[top], listed.name);
    WalkEntry entry;
    entry.depth = depth;
    entry.kind = kind_of(listed.attributes, listed.reparse_tag);
    entry.size = entry.kind == EntryKind::Directory ? 0 : listed.size;
    entry.allocated = entry.size;
    entry.modified = file_time_of(listed.written);
    entry.accessed = file_time_of(listed.accessed);
    entry.device = start_device_;
    if (entry.kind == EntryKind::Directory && !excluded_.empty() && excluded_.excludes(path_)) {
      return true; // left out with everything below it
    }
    if (options_.metadata_for_all) {
      if (const DWORD error = read_identity(entry); error != 0) {
        skip(error); // gone since the listing, or cannot be looked at
        return true;
      }
    }
    WalkFrame child;
    bool enter = entry.kind == EntryKind::Directory && depth < options_.max_depth;
    if (enter) {
      if (const DWORD error = list_child(child); error != 0) {
        enter = false;
        skip(error);
      }
    }
    entry.path = path_;
    entry.name = std::string_view(path_).substr(name_off);
    ++stats_.entries;
    const WalkControl control = on_entry_(entry);
    if (enter && control == WalkControl::Continue) {
      push(std::move(child), depth);
    }
    return control != WalkControl::Stop;
  }

  // Sets the texts of the top folder's entry `name` and answers where its name starts in path_.
  std::size_t append_name(const WalkFrame& parent, const std::wstring& name) {
    path_.resize(parent.path_len);
    wide_.resize(parent.wide_len);
    if (!path_.empty() && !ends_with_separator(path_)) {
      path_.push_back(kSeparator);
    }
    if (!wide_.empty() && wide_.back() != L'\\') {
      wide_.push_back(L'\\');
    }
    const std::size_t name_off = path_.size();
    path_.append(narrow(name));
    wide_.append(name);
    return name_off;
  }

  // The entry's identity, size and times from a handle on it (never following it); 0 or the
  // system error.
  DWORD read_identity(WalkEntry& entry) const {
    HANDLE handle = open_for_metadata(wide_, false);
    if (handle == INVALID_HANDLE_VALUE) {
      return GetLastError();
    }
    const bool known = fill_from_handle(handle, entry);
    const DWORD error = known ? 0 : GetLastError();
    CloseHandle(handle);
    return error;
  }

  // Lists the folder at wide_ if it is still a folder and not a link; 0 or the system error.
  DWORD list_child(WalkFrame& child) const {
    const FolderHold hold(wide_);
    if (!hold.valid()) {
      return GetLastError();
    }
    return hold.is_plain_folder() ? read_listing(wide_, child.entries) : ERROR_DIRECTORY;
  }

  // Counts an entry the walk could not look at or list, and passes it on when asked; its path is
  // the one being built.
  void skip(DWORD error) {
    ++stats_.skipped;
    if (options_.on_error) {
      options_.on_error(OsError{path_, errno_of(error != 0 ? error : ERROR_GEN_FAILURE), {}});
    }
  }

  void push(WalkFrame frame, std::uint64_t depth) {
    frame.depth = depth;
    frame.path_len = path_.size();
    frame.wide_len = wide_.size();
    stack_.push_back(std::move(frame));
    ++stats_.dirs;
  }

  const WalkOptions& options_;
  const WalkCallback& on_entry_;
  WalkExclusion excluded_;
  std::string path_;  // the path text of the entry being reported; each frame's is a prefix
  std::wstring wide_; // its long form
  std::vector<WalkFrame> stack_;
  std::uint64_t start_device_ = 0;
  WalkStats stats_;
};

} // namespace

WalkStats walk(const std::string& start, const WalkOptions& options, const WalkCallback& on_entry) {
  Walker walker(start, options, on_entry);
  return walker.run();
}

} // namespace cindral::core
