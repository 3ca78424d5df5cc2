// The system's part of every engine that goes through a tree (the walk, the removal engine, the
// explore index): folders held by handle, each child opened relative to the folder holding it and
// never through a link, listings read a batch at a time, and the look at one entry. The engines
// are written once above these declarations; core/posix/ and core/windows/ hold their bodies.
//
// Names are UTF-8 text on both systems (Windows converts from and to UTF-16 here), one component
// each and NUL-terminated. Errors are errno values on both systems (Windows maps its own codes).
#pragma once

#include "core/folder_identity.hpp"
#include "core/timestamp.hpp"
#include "core/walk.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "core/windows/unique_handle.hpp"
#else
#include "core/posix/unique_fd.hpp"
#endif

namespace cindral::core {

// An open folder, owned: a descriptor on POSIX, a handle on Windows.
#ifdef _WIN32
using FolderHandle = UniqueHandle;
#else
using FolderHandle = UniqueFd;
#endif

// A folder opened, or the errno for which it could not be.
struct FolderOpen {
  FolderHandle folder;
  int error = 0;
};

// The errno of a folder that, opened again, is not the folder it was (moved or replaced
// meanwhile); the Windows C library has no ESTALE.
#ifdef ESTALE
inline constexpr int kFolderReplaced = ESTALE;
#else
inline constexpr int kFolderReplaced = EAGAIN;
#endif

// For open_child_folder: any device will do.
inline constexpr std::uint64_t kAnyDevice = UINT64_MAX;

// The folder at `path`, for listing, resolved as the system resolves paths: every link on the way
// and at the end is followed (the start of a walk or a listing). ENOTDIR when it is no folder.
FolderOpen open_folder(const std::string& path);

// The folder at `path`, to look at, open and remove its entries relative to it (not to list it):
// on POSIX each component is opened relative to the one before, and a link met on the way is
// followed only when it belongs to root or to this process's user, the only links nobody else
// could have planted (another user's fails with EACCES); only search permission is needed. On
// Windows, where only a privileged user makes links, as open_folder.
FolderOpen open_folder_trusting_own_links(std::string_view path);

// The sub-folder `name` of `parent`, for listing, never through a link: a link fails with ELOOP
// (on Windows any reparse point that names another place), a non-folder with ENOTDIR, and a
// folder on another device than `device` (a mount point) with EXDEV, never entered.
FolderOpen open_child_folder(const FolderHandle& parent, const char* name, std::uint64_t device);

// The folder holding `child`, as its ".." leads (on Windows, through the child's final path,
// which its open handles keep in place). Nothing is checked: callers compare identities.
FolderOpen open_parent_folder(const FolderHandle& child);

// The identity of an open folder (or file); 0 or the errno.
int folder_identity(const FolderHandle& folder, FolderIdentity& out);

// The look at one entry, lstat-like unless `follow` (then the target's): kind, sizes, times,
// identity, number of links and owner into `out` (path, name and depth are left as they are).
// 0 or the errno; ENOENT for an entry gone meanwhile.
int look_at_child(const FolderHandle& parent, const char* name, bool follow, WalkEntry& out);
int look_at_path(const std::string& path, bool follow, WalkEntry& out);
int look_at_folder(const FolderHandle& folder, WalkEntry& out);

// One name of a listing, as FolderReader hands it on.
struct FolderEntry {
  std::string_view name; // valid, and NUL-terminated, until the reader's next call
  EntryKind kind = EntryKind::Other;
  bool kind_known = false;    // false: the listing does not say (POSIX DT_UNKNOWN); look at it
  std::uint64_t identity = 0; // inode or file index, as the listing has it
  // Windows listings carry the entry's sizes and times as well; POSIX ones never do.
  bool has_sizes = false;
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;
  FileTime modified, accessed;
};

// Reads one folder's listing a batch at a time through its handle, "." and ".." left out, from
// one buffer kept between folders (no allocation per entry). A folder about to be closed while
// entries are still ahead has the rest read into memory first (read_rest), so its reading goes
// on without a handle.
class FolderReader {
public:
  FolderReader() = default;

  // The next entry of `folder`: false at the end of the listing or when a read failed, which
  // take_error then tells once.
  bool next(const FolderHandle& folder, FolderEntry& out);
  // Reads everything not yet read into memory; 0 or the errno that cut the listing short (what
  // was read before it stays).
  int read_rest(const FolderHandle& folder);
  // 0, or the errno that ended the listing early; cleared once taken.
  int take_error() { return std::exchange(error_, 0); }
  // Forgets the entries still ahead (of a folder that cannot be had again).
  void drop_rest() {
    pos_ = end_;
    eof_ = true;
  }
  // Ready for the next folder; a buffer read_rest grew past a few batches is let go.
  void reset() {
    pos_ = end_ = 0;
    eof_ = started_ = false;
    error_ = 0;
    if (buffer_.size() > kKeptBatches * batch_bytes()) {
      buffer_.resize(batch_bytes());
      buffer_.shrink_to_fit();
    }
  }
  // For folders on a file system that fills each read as far as the buffer goes (ext4, tmpfs):
  // a read that leaves room for the longest entry is taken for the last, which saves the read
  // that would only say the listing has ended. Off by default: others (network and FUSE file
  // systems among them) may stop short.
  void end_at_short_read(bool on) { end_at_short_read_ = on; }

private:
  // What one read of a listing asks for, set by each system's body.
  static std::size_t batch_bytes();
  // A buffer grown past this many reads (a huge folder read whole before parking) is let go.
  static constexpr std::size_t kKeptBatches = 4;

  bool fill(const FolderHandle& folder);
  bool take(FolderEntry& out);

  std::vector<char> buffer_;
  std::size_t pos_ = 0; // the next record in buffer_
  std::size_t end_ = 0; // the end of the records read
  bool eof_ = false;    // the handle has nothing more to give
  bool started_ = false;
  bool end_at_short_read_ = false;
  int error_ = 0;
  std::string name_; // Windows: the current name in UTF-8
};

} // namespace cindral::core
