// The explore index: one in-memory tree of everything below a root, built in one pass and then
// asked which folders hold the space. Compact by design (a 1 M-entry home must fit in tens of
// megabytes): names live in an arena, entries refer to their parent by index, and a folder's
// children sit next to each other, so a folder is a range and never a list of pointers.
#pragma once

#include "core/excluded_folders.hpp"
#include "core/result.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::core {

using EntryId = std::uint32_t;
inline constexpr EntryId kNoEntry = UINT32_MAX;

enum class IndexKind : std::uint8_t { File, Folder, Symlink, Other };

// Why a folder's contents are not (all) in the index.
enum class IndexMark : std::uint8_t {
  None,
  MountPoint, // a folder on another file system than its parent: shown, never entered
  Unreadable, // opening or reading it failed; `error` holds the errno
  NotRead,    // the build was stopped before this folder was read
  Removed,    // moved to the trash after the build; its sizes are gone from every ancestor
  Excluded,   // a folder the user excluded: shown, never entered
};

// What a file's name says it is, for colouring; a folder takes the group holding most of its bytes.
enum class TypeGroup : std::uint8_t { Other, Media, Documents, Archives, Applications, Cache };

// Packed: 42 bytes instead of 48 with padding, which a million entries feel. Read the fields by
// value or through const references (a non-const reference cannot bind to a packed field).
struct [[gnu::packed, gnu::aligned(2)]] IndexEntry {
  std::uint64_t size = 0;    // apparent bytes; a folder: itself and everything below it
  std::uint64_t disk = 0;    // allocated bytes (st_blocks * 512); likewise summed for folders
  std::int64_t modified = 0; // seconds since 1970 (st_mtim), negative before
  EntryId parent = kNoEntry; // kNoEntry for the root
  std::uint32_t name = 0;    // offset of the NUL-terminated name in the arena
  std::uint32_t folder = 0;  // a folder's slot in the folder table; unused for other kinds
  IndexKind kind = IndexKind::Other;
  IndexMark mark = IndexMark::None;
  TypeGroup group = TypeGroup::Other;
  bool counted_elsewhere = false; // a further hard link: shown with its size, summed nowhere
  std::uint16_t error = 0;        // errno of an Unreadable folder
};

struct IndexFolder {
  EntryId first_child = kNoEntry; // children are [first_child, first_child + child_count)
  std::uint32_t child_count = 0;
  std::uint32_t items = 0; // entries below it at any depth (removed ones excluded)
};

// Who a file with more than one link is: the same device and inode for each of its names.
struct LinkIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Its link count when it was read; where the system's listing does not tell (Windows), the
  // number of its names in the index.
  std::uint64_t links = 0;
};

// Progress of a build, read by other threads while it runs. Stop is a request: the build ends
// soon after, keeping what it has read; folders not read yet are marked NotRead.
struct IndexProgress {
  std::atomic<std::uint64_t> entries{0};
  std::atomic<std::uint64_t> bytes{0};          // apparent bytes met so far
  std::atomic<std::uint64_t> folders_queued{0}; // folders found but not yet read
  std::atomic<bool> stop{false};
};

struct IndexBuildOptions {
  unsigned threads = 2;              // worker threads reading folders; 1 gives the plain walk
  std::size_t max_open_folders = 64; // folder handles held at once, all workers together
  // Folders shown but never entered, marked Excluded: the user's excluded folders, by device
  // and inode, sorted.
  std::vector<FolderIdentity> excluded;
};

class ExploreIndex {
public:
  ExploreIndex();
  ~ExploreIndex();
  ExploreIndex(ExploreIndex&&) noexcept;
  ExploreIndex& operator=(ExploreIndex&&) noexcept;
  ExploreIndex(const ExploreIndex&) = delete;
  ExploreIndex& operator=(const ExploreIndex&) = delete;

  EntryId root() const;                 // always 0 once built
  const std::string& root_path() const; // the root as it was given (its name is this text)
  std::size_t size() const;             // entries, the root included
  bool complete() const;                // false when the build was stopped
  bool from_file() const;               // read from an export file: no trash, no reveal
  const IndexEntry& entry(EntryId id) const;
  const IndexFolder& folder(EntryId id) const; // only for kind == Folder
  std::string_view name(EntryId id) const;
  std::string path(EntryId id) const; // root_path + "/" + names, with one separator at each join
  // The entry at `path`, which must be the root path or below it written with the same root
  // text; nothing for paths outside the index or removed entries.
  std::optional<EntryId> find(std::string_view path) const;
  // The device of the root; every entry the build entered lies on it.
  std::uint64_t root_device() const;
  // The identity of a file with more than one link (on Windows: more than one name in the
  // index); nothing for any other entry.
  std::optional<LinkIdentity> linked_file(EntryId id) const;

  // After `id` was moved to the trash: marks it Removed and takes its sizes and item count off
  // every ancestor. Does nothing for the root or an entry already removed.
  void remove(EntryId id);

  struct Store; // the entry chunks, folder table and name arena, in explore_index.cpp

private:
  friend class IndexBuilder;
  std::unique_ptr<Store> store_;
};

// Builds the index of `root` (followed if it is a link, as the walk does). Links below it are
// never followed, other file systems never entered, unreadable folders recorded in place; hard
// links (files with more than one link) counted once, by device and inode, in the same place
// whatever the number of threads. Fails only when the root cannot be opened as a folder:
// "<message> (os error N)".
Result<ExploreIndex> build_index(const std::string& root, const IndexBuildOptions& options,
                                 IndexProgress& progress);

// The group a file name's extension puts it in (case-insensitive).
TypeGroup type_group_of(std::string_view name);

// Whether a folder of this name holds caches (".cache", "cache", "caches", any case): the
// index puts every file below one in the Cache group, whatever its extension.
bool is_cache_folder_name(std::string_view name);

} // namespace cindral::core
