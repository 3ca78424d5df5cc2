// The tree walk on Linux: getdents64 over directory descriptors, fstatat and openat relative to
// them, an explicit stack of folders and a ring of at most kMaxOpen descriptors at any depth.
#include "core/walk.hpp"

#include "core/excluded_folders.hpp"
#include "core/path_text.hpp"
#include "core/posix/folder_records.hpp"
#include "core/posix/unique_fd.hpp"
#include "core/posix/walk_meta.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cindral::core {
namespace {

constexpr std::size_t kWalkBufferSize = kFolderReadSize;
// Folders whose descriptors stay open below the start; deeper ones park the oldest.
constexpr std::size_t kMaxOpen = 32;
constexpr std::size_t kSpareBuffers = 8;
constexpr int kWalkDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One open (or parked) folder. A parked folder has read the rest of its listing into `buf` and
// closed its descriptor; it is reopened when the walk comes back to it.
struct Frame {
  UniqueFd fd;
  std::vector<char> buf;
  std::size_t pos = 0, end = 0;
  bool eof = false;
  std::size_t path_len = 0; // the folder's path text is path_[0, path_len)
  std::size_t name_off = 0; // its name is path_[name_off, path_len)
  std::uint64_t depth = 0;
  std::uint64_t dev = 0, ino = 0; // recorded when parked, checked when reopened
};

class Walker {
public:
  Walker(std::string start, const WalkOptions& options, const WalkCallback& on_entry)
      : options_(options), on_entry_(on_entry), path_(std::move(start)) {
    if (options_.excluded != nullptr) {
      excluded_ = options_.excluded->for_walk(path_);
    }
  }
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;
  ~Walker() = default;

  WalkStats run() {
    if (enter_start()) {
      while (!stack_.empty()) {
        const std::size_t top = stack_.size() - 1;
        const dirent64* entry = next_entry(stack_[top]);
        if (entry == nullptr) {
          pop();
        } else if (!visit(top, *entry)) {
          stats_.stopped = true;
          break;
        }
      }
    }
    return stats_;
  }

private:
  // Reports the start (followed if a link) and opens it; false when there is nothing to walk.
  bool enter_start() {
    if (excluded_.everything()) {
      return false;
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
      skip(path_.size(), errno);
      return false;
    }
    WalkControl control = WalkControl::Continue;
    if (options_.include_start) {
      WalkEntry entry;
      fill_metadata(entry, st);
      entry.path = path_;
      entry.name = last_component(path_);
      ++stats_.entries;
      control = on_entry_(entry);
      if (control == WalkControl::Stop) {
        stats_.stopped = true;
        return false;
      }
    }
    if (!S_ISDIR(st.st_mode) || options_.max_depth == 0 || control != WalkControl::Continue) {
      return false;
    }
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
      skip(path_.size(), errno);
      return false;
    }
    start_dev_ = st.st_dev;
    push(std::move(fd), 0, 0);
    return true;
  }

  // Counts an entry the walk could not look at, open or read, and passes it on when asked; its
  // path is path_[0, path_len).
  void skip(std::size_t path_len, int error) {
    ++stats_.skipped;
    if (options_.on_error) {
      options_.on_error(OsError{path_.substr(0, path_len), error, {}});
    }
  }

  const dirent64* next_entry(Frame& frame) {
    for (;;) {
      if (frame.pos < frame.end) {
        const dirent64& entry = record_at(frame.buf.data(), frame.pos);
        frame.pos += entry.d_reclen;
        return &entry;
      }
      if (frame.eof || !frame.fd.valid()) {
        return nullptr;
      }
      const ssize_t got = ::getdents64(frame.fd.get(), frame.buf.data(), frame.buf.size());
      if (got <= 0) {
        if (got < 0) {
          skip(frame.path_len, errno);
        }
        frame.eof = true;
        return nullptr;
      }
      frame.pos = 0;
      frame.end = static_cast<std::size_t>(got);
    }
  }

  // One entry of the top folder; false when the callback asked to stop.
  bool visit(std::size_t top, const dirent64& raw) {
    if (is_dot_or_dotdot(raw.d_name)) {
      return true;
    }
    const int dir_fd = stack_[top].fd.get();
    WalkEntry entry;
    entry.depth = stack_[top].depth + 1;
    const std::size_t name_off = append_name(stack_[top].path_len, raw.d_name);

    bool need_stat = options_.metadata_for_all;
    if (raw.d_type == DT_DIR) {
      entry.kind = EntryKind::Directory;
    } else if (raw.d_type == DT_LNK) {
      entry.kind = EntryKind::Symlink;
    } else {
      need_stat = true; // files need their size; DT_UNKNOWN needs its kind
    }
    if (need_stat) {
      struct stat st {};
      if (::fstatat(dir_fd, raw.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        skip(path_.size(), errno);
        return true;
      }
      fill_metadata(entry, st);
      entry.other_file_system = S_ISDIR(st.st_mode) && st.st_dev != start_dev_;
    }
    if (entry.kind == EntryKind::Directory && !excluded_.empty() && excluded_.excludes(path_)) {
      return true; // left out with everything below it
    }

    UniqueFd child;
    if (entry.kind == EntryKind::Directory && entry.depth < options_.max_depth &&
        !entry.other_file_system) {
      child = open_child(dir_fd, raw.d_name, entry.other_file_system);
    }
    entry.path = path_;
    entry.name = std::string_view(path_).substr(name_off);
    ++stats_.entries;
    const WalkControl control = on_entry_(entry);
    if (child.valid() && control == WalkControl::Continue) {
      push(std::move(child), entry.depth, name_off);
    }
    return control != WalkControl::Stop;
  }

  std::size_t append_name(std::size_t parent_len, const char* name) {
    path_.resize(parent_len);
    if (!path_.empty() && path_.back() != '/') {
      path_.push_back('/');
    }
    const std::size_t name_off = path_.size();
    path_.append(name);
    return name_off;
  }

  // Opens a sub-folder without following a link or crossing into another file system; invalid
  // when it cannot be opened (counted as skipped) or lies on another file system (flagged).
  UniqueFd open_child(int dir_fd, const char* name, bool& other_file_system) {
    if (use_openat2_) {
      open_how how{};
      how.flags = static_cast<std::uint64_t>(kWalkDirFlags);
      how.resolve = RESOLVE_NO_XDEV;
      const long fd = ::syscall(SYS_openat2, dir_fd, name, &how, sizeof how);
      if (fd >= 0) {
        return UniqueFd(static_cast<int>(fd));
      }
      if (errno == EXDEV) {
        other_file_system = true;
        return {};
      }
      if (errno != ENOSYS && errno != EPERM) {
        skip(path_.size(), errno);
        return {};
      }
      use_openat2_ = false; // kernel or sandbox without openat2: compare devices instead
    }
    UniqueFd fd(::openat(dir_fd, name, kWalkDirFlags));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
      skip(path_.size(), errno);
      return {};
    }
    if (st.st_dev != start_dev_) {
      other_file_system = true;
      return {};
    }
    return fd;
  }

  void push(UniqueFd fd, std::uint64_t depth, std::size_t name_off) {
    if (stack_.size() > 1 && stack_.size() - oldest_open_ >= kMaxOpen) {
      park(stack_[oldest_open_]);
      ++oldest_open_;
    }
    Frame frame;
    frame.fd = std::move(fd);
    frame.depth = depth;
    frame.path_len = path_.size();
    frame.name_off = name_off;
    frame.buf = take_buffer();
    stack_.push_back(std::move(frame));
    ++stats_.dirs;
    if (stack_.size() == 1) {
      oldest_open_ = 1;
    }
  }

  // Reads the rest of a folder's listing into memory and closes its descriptor.
  void park(Frame& frame) {
    if (!frame.fd.valid()) {
      return;
    }
    struct stat st {};
    if (::fstat(frame.fd.get(), &st) == 0) {
      frame.dev = st.st_dev;
      frame.ino = st.st_ino;
    }
    frame.buf.erase(frame.buf.begin(), frame.buf.begin() + static_cast<long>(frame.pos));
    frame.end -= frame.pos;
    frame.pos = 0;
    while (!frame.eof) {
      frame.buf.resize(frame.end + kWalkBufferSize);
      const ssize_t got =
          ::getdents64(frame.fd.get(), frame.buf.data() + frame.end, kWalkBufferSize);
      if (got <= 0) {
        if (got < 0) {
          skip(frame.path_len, errno);
        }
        frame.eof = true;
      } else {
        frame.end += static_cast<std::size_t>(got);
      }
    }
    frame.buf.resize(frame.end);
    frame.fd.reset();
  }

  void pop() {
    const std::size_t top = stack_.size() - 1;
    if (top >= 1 && !stack_[top - 1].fd.valid()) {
      reopen(top - 1, stack_[top].fd.get());
      oldest_open_ = top - 1;
    }
    Frame& frame = stack_[top];
    give_buffer(std::move(frame.buf));
    stack_.pop_back();
    if (oldest_open_ > stack_.size()) {
      oldest_open_ = stack_.size();
    }
  }

  // Comes back to a parked folder through its child's "..", or failing that down the names from
  // the start; either way the folder must be the one that was parked. If it cannot be had, the
  // rest of its listing is dropped.
  void reopen(std::size_t index, int child_fd) {
    Frame& frame = stack_[index];
    UniqueFd fd(child_fd >= 0 ? ::openat(child_fd, "..", kWalkDirFlags) : -1);
    if (!same_folder(fd, frame)) {
      fd = reopen_from_start(index);
    }
    frame.fd = std::move(fd);
    if (!frame.fd.valid()) {
      frame.pos = frame.end = 0;
      frame.eof = true;
      skip(frame.path_len, ESTALE); // moved or replaced while parked
    }
  }

  UniqueFd reopen_from_start(std::size_t index) {
    UniqueFd fd(::dup(stack_[0].fd.get()));
    for (std::size_t i = 1; i <= index && fd.valid(); ++i) {
      const Frame& frame = stack_[i];
      const std::string name = path_.substr(frame.name_off, frame.path_len - frame.name_off);
      fd = UniqueFd(::openat(fd.get(), name.c_str(), kWalkDirFlags));
      if (!same_folder(fd, frame)) {
        fd.reset();
      }
    }
    return fd;
  }

  // True when `fd` is open on the folder the frame recorded.
  static bool same_folder(const UniqueFd& fd, const Frame& frame) {
    struct stat st {};
    return fd.valid() && ::fstat(fd.get(), &st) == 0 && st.st_dev == frame.dev &&
           st.st_ino == frame.ino;
  }

  std::vector<char> take_buffer() {
    std::vector<char> buf;
    if (!spare_.empty()) {
      buf = std::move(spare_.back());
      spare_.pop_back();
    }
    buf.resize(kWalkBufferSize);
    return buf;
  }

  void give_buffer(std::vector<char>&& buf) {
    if (spare_.size() < kSpareBuffers && buf.capacity() <= 4 * kWalkBufferSize) {
      spare_.push_back(std::move(buf));
    }
  }

  const WalkOptions& options_;
  const WalkCallback& on_entry_;
  WalkExclusion excluded_;
  std::string path_; // the path text of the entry being reported; each frame's text is a prefix
  std::vector<Frame> stack_;
  std::vector<std::vector<char>> spare_;
  std::size_t oldest_open_ = 1; // frames [1, oldest_open_) are parked; the first is always open
  std::uint64_t start_dev_ = 0;
  bool use_openat2_ = true;
  WalkStats stats_;
};

} // namespace

WalkStats walk(const std::string& start, const WalkOptions& options, const WalkCallback& on_entry) {
  Walker walker(start, options, on_entry);
  return walker.run();
}

} // namespace cindral::core
