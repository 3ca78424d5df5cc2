// Building the explore index on Windows: one thread walks depth-first, reading each folder's
// listing whole through a handle on the folder (sizes on disk and file identities come with the
// names, so no file is opened on its own) and holding one handle at a time. Reparse points that
// name another place are reported and never entered; a mounted volume is shown as a mount point.
#include "core/index_build.hpp"

#include "core/explore_index.hpp"
#include "core/explore_store.hpp"
#include "core/path_text.hpp"
#include "core/remove_tree.hpp" // os_error_reason
#include "core/windows/file_meta.hpp"
#include "core/windows/folder_listing.hpp"
#include "core/windows/wide_text.hpp"

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

namespace cindral::core {
namespace {

constexpr std::size_t kNameBlock = std::size_t{64} * 1024; // divides the arena's chunks
constexpr std::size_t kMaxNameBytes = std::size_t{1} << 32;
constexpr std::size_t kMaxIds = kNoEntry;

// Closes a handle when it goes.
class Handle {
public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) {
      CloseHandle(handle_);
    }
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

private:
  HANDLE handle_;
};

// What a listed reparse point is to the index: a folder's mount of another volume, or a link.
IndexKind reparse_kind(const std::wstring& long_path, const ListedEntry& listed) {
  if (listed.reparse_tag != IO_REPARSE_TAG_MOUNT_POINT ||
      (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return IndexKind::Symlink;
  }
  const Handle handle(open_for_metadata(long_path, false));
  const auto target = handle.valid() ? mount_point_target(handle.get()) : std::nullopt;
  // Unreadable data is taken for a mounted volume: shown as a folder, entered either way never.
  return !target || is_volume_target(*target) ? IndexKind::Folder : IndexKind::Symlink;
}

IndexKind kind_of_listed(const ListedEntry& listed) {
  switch (kind_of(listed.attributes, listed.reparse_tag)) {
  case EntryKind::Directory:
    return IndexKind::Folder;
  case EntryKind::File:
    return IndexKind::File;
  case EntryKind::Symlink:
    return IndexKind::Symlink;
  default:
    return IndexKind::Other;
  }
}

// A folder being walked: the range of its children still ahead and where its path ends.
struct Frame {
  EntryId next = 0;
  EntryId end = 0;
  std::size_t path_len = 0; // its long path is path_[0, path_len)
  bool in_cache = false;    // it is a cache folder or lies below one
};

class Builder {
public:
  Builder(ExploreIndex::Store& store, const IndexBuildOptions& options, IndexProgress& progress)
      : store_(store), options_(options), progress_(progress) {}

  // Reads the root and everything below it; false when the index ran out of room.
  bool run(const WalkEntry& root, HANDLE root_handle) {
    path_ = long_path(store_.root_path);
    volume_ = root.device;
    if (!store_root(root)) {
      return false;
    }
    const std::string_view root_name =
        last_component(without_trailing_separators(store_.root_path));
    if (!read_folder(0, root_handle, is_cache_folder_name(root_name))) {
      return false;
    }
    while (!frames_.empty() && !progress_.stop.load(std::memory_order_relaxed)) {
      Frame& top = frames_.back();
      while (top.next < top.end && !is_pending_folder(top.next)) {
        ++top.next;
      }
      if (top.next == top.end) {
        frames_.pop_back();
      } else if (!enter(top.next++)) {
        return false;
      }
    }
    return true;
  }

  std::vector<LinkedFile>& links() { return links_; }

private:
  bool store_root(const WalkEntry& root) {
    const EntryId id = take(store_.entries, store_.entry_count, 1);
    const EntryId slot = take(store_.folders, store_.folder_count, 1);
    if (id == kNoEntry || slot == kNoEntry) {
      return false;
    }
    IndexEntry& top = *std::construct_at(&store_.entries[id]);
    std::construct_at(&store_.folders[slot]);
    top.kind = IndexKind::Folder;
    top.folder = slot;
    top.modified = root.modified.seconds;
    progress_.entries.fetch_add(1, std::memory_order_relaxed);
    return store_name(store_.root_path, top);
  }

  // Opens a listed sub-folder of the top frame and reads it, unless it has become something
  // else since it was listed or is one the user excluded.
  bool enter(EntryId child) {
    progress_.folders_queued.fetch_sub(1, std::memory_order_relaxed);
    Frame& parent = frames_.back();
    append_name(parent.path_len, child);
    const Handle folder(open_folder_for_listing(path_));
    if (!folder.valid()) {
      mark_unreadable(child, GetLastError());
      return true;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &tag, sizeof tag) != 0 &&
        kind_of(tag.FileAttributes, tag.ReparseTag) != EntryKind::Directory) {
      // Replaced since the listing: shown as what it is now, never entered.
      ListedEntry now;
      now.attributes = tag.FileAttributes;
      now.reparse_tag = tag.ReparseTag;
      store_.entries[child].kind = kind_of_listed(now);
      return true;
    }
    const bool in_cache = parent.in_cache || is_cache_folder_name(name_of(child));
    return read_folder(child, folder.get(), in_cache);
  }

  // Lists the folder open at `handle` into the index and makes it the top frame.
  bool read_folder(EntryId folder, HANDLE handle, bool in_cache) {
    const unsigned long error = read_folder_listing(handle, listing_);
    const EntryId first = take(store_.entries, store_.entry_count, listing_.size());
    if (first == kNoEntry) {
      return false;
    }
    std::uint64_t bytes = 0;
    std::size_t folders = 0;
    const std::size_t path_len = path_.size();
    for (std::size_t i = 0; i < listing_.size(); ++i) {
      IndexEntry& e = *std::construct_at(&store_.entries[first + i]);
      e.parent = folder;
      if (!store_name(narrow(listing_[i].name), e)) {
        return false;
      }
      fill(e, listing_[i], path_len, in_cache, first + static_cast<EntryId>(i));
      bytes += e.size;
      folders += e.kind == IndexKind::Folder ? 1 : 0;
    }
    const auto count = static_cast<EntryId>(listing_.size());
    if (!give_folder_slots(first, count, folders)) {
      return false;
    }
    IndexFolder& dir = store_.folders[store_.entries[folder].folder];
    dir.first_child = first;
    dir.child_count = count;
    if (error != 0) {
      mark_unreadable(folder, error);
    }
    progress_.entries.fetch_add(count, std::memory_order_relaxed);
    progress_.bytes.fetch_add(bytes, std::memory_order_relaxed);
    frames_.push_back({first, first + count, path_len, in_cache});
    return true;
  }

  // Kind, sizes, time and group of a listed entry; folders it must not enter get their mark.
  void fill(IndexEntry& e, const ListedEntry& listed, std::size_t path_len, bool in_cache,
            EntryId id) {
    e.kind = kind_of_listed(listed);
    if (e.kind == IndexKind::Symlink) {
      path_.resize(path_len);
      e.kind = reparse_kind(append(listed.name), listed);
      e.mark = e.kind == IndexKind::Folder ? IndexMark::MountPoint : IndexMark::None;
    }
    e.size = e.kind == IndexKind::Folder ? 0 : listed.size;
    e.disk = listed.allocated;
    e.modified = file_time_of(listed.written).seconds;
    if (e.kind == IndexKind::File) {
      e.group = in_cache ? TypeGroup::Cache : type_group_of(name_of(id));
      // Hard links show only as names sharing a file identity, so every file's is kept.
      links_.push_back({volume_, listed.file_id, id, 0}); // counted when the walk is over
    } else if (e.kind == IndexKind::Folder && e.mark == IndexMark::None &&
               std::binary_search(options_.excluded.begin(), options_.excluded.end(),
                                  FolderIdentity{volume_, listed.file_id})) {
      e.mark = IndexMark::Excluded;
    }
  }

  bool give_folder_slots(EntryId first, EntryId count, std::size_t folders) {
    EntryId slot = take(store_.folders, store_.folder_count, folders);
    if (slot == kNoEntry) {
      return false;
    }
    std::uint64_t queued = 0;
    for (EntryId id = first; id < first + count; ++id) {
      IndexEntry& e = store_.entries[id];
      if (e.kind == IndexKind::Folder) {
        e.folder = slot++;
        std::construct_at(&store_.folders[e.folder]);
        queued += e.mark == IndexMark::None ? 1 : 0;
      }
    }
    progress_.folders_queued.fetch_add(queued, std::memory_order_relaxed);
    return true;
  }

  void mark_unreadable(EntryId id, unsigned long error) {
    IndexEntry& e = store_.entries[id];
    e.mark = IndexMark::Unreadable;
    e.error = static_cast<std::uint16_t>(errno_of(error));
  }

  bool is_pending_folder(EntryId id) const {
    const IndexEntry& e = store_.entries[id];
    return e.kind == IndexKind::Folder && e.mark == IndexMark::None;
  }

  std::string_view name_of(EntryId id) const { return {&store_.names[store_.entries[id].name]}; }

  // Makes path_ the long path of child `id` of the folder whose path ends at `path_len`.
  void append_name(std::size_t path_len, EntryId id) {
    path_.resize(path_len);
    append(widen(name_of(id)));
  }

  const std::wstring& append(std::wstring_view name) {
    if (!path_.empty() && path_.back() != L'\\') {
      path_.push_back(L'\\');
    }
    path_.append(name);
    return path_;
  }

  // The first of `count` new slots of `table`, or kNoEntry when it cannot grow.
  template <class Table> EntryId take(Table& table, std::size_t& used, std::size_t count) {
    if (used + count > kMaxIds || !table.reserve(used + count)) {
      return kNoEntry;
    }
    const std::size_t first = used;
    used += count;
    return static_cast<EntryId>(first);
  }

  // Names follow one another in blocks of the arena, so none crosses one of its chunks.
  bool store_name(const std::string& name, IndexEntry& e) {
    const std::size_t length = name.size() + 1;
    if (name_end_ - name_next_ < length) {
      if (store_.name_bytes + kNameBlock > kMaxNameBytes ||
          !store_.names.reserve(store_.name_bytes + kNameBlock)) {
        return false;
      }
      name_next_ = store_.name_bytes;
      name_end_ = name_next_ + kNameBlock;
      store_.name_bytes = name_end_;
    }
    std::copy_n(name.c_str(), length, &store_.names[name_next_]);
    e.name = static_cast<std::uint32_t>(name_next_);
    name_next_ += length;
    return true;
  }

  ExploreIndex::Store& store_;
  const IndexBuildOptions& options_;
  IndexProgress& progress_;
  std::wstring path_; // the long path of the folder being read or entered
  std::uint64_t volume_ = 0;
  std::vector<Frame> frames_;
  std::vector<ListedEntry> listing_;
  std::vector<LinkedFile> links_;
  std::size_t name_next_ = 0;
  std::size_t name_end_ = 0;
};

Result<ExploreIndex> build(const std::string& root, const IndexBuildOptions& options,
                           IndexProgress& progress) {
  // The root is followed when it is a link, as the walk does.
  const Handle handle(CreateFileW(long_path(root).c_str(),
                                  FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  WalkEntry top;
  if (!handle.valid() || !fill_from_handle(handle.get(), top)) {
    return fail(os_error_reason(errno_of(GetLastError())));
  }
  if (top.kind != EntryKind::Directory) {
    return fail(os_error_reason(ENOTDIR));
  }
  ExploreIndex index;
  auto& store = IndexBuilder::store(index);
  store.root_path = root;
  store.root_device = top.device;
  Builder builder(store, options, progress);
  if (!builder.run(top, handle.get())) {
    return fail("Out of memory: the index of " + root + " does not fit");
  }
  if (!finish_index(store, builder.links())) {
    return fail("Out of memory");
  }
  return index;
}

} // namespace

Result<ExploreIndex> build_index(const std::string& root, const IndexBuildOptions& options,
                                 IndexProgress& progress) {
  try {
    return build(root, options, progress);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
}

} // namespace cindral::core
