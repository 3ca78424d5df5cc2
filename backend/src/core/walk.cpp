// The tree walk over the folder edge: an explicit stack of folders, each listed a batch at a time
// through its handle, its entries looked at and its sub-folders opened relative to it, never
// through a link and never into another file system. At most kWalkOpenFolders handles are open at
// any depth: a deeper folder parks the oldest, which first reads the rest of its listing into
// memory, and the walk takes it up again (the same folder or none) when it comes back to it.
#include "core/walk.hpp"

#include "core/bounded_folder_stack.hpp"
#include "core/excluded_folders.hpp"
#include "core/folder_edge.hpp"
#include "core/path_text.hpp"

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cindral::core {
namespace {

constexpr std::size_t kWalkOpenFolders = 32;
constexpr std::size_t kSpareReaders = 8;

// A folder being walked; its handle is in the folder stack at the same level.
struct WalkFolder {
  FolderReader reader;
  std::size_t path_len = 0; // the folder's path text is path_[0, path_len)
  std::size_t name_off = 0; // its name is path_[name_off, path_len)
  std::uint64_t depth = 0;
};

class TreeWalker {
public:
  TreeWalker(std::string start, const WalkOptions& options, const WalkCallback& on_entry)
      : options_(options), on_entry_(on_entry), path_(std::move(start)),
        folders_(kWalkOpenFolders,
                 [this](std::size_t level, const FolderHandle& folder) { park(level, folder); }) {
    if (options_.excluded != nullptr) {
      excluded_ = options_.excluded->for_walk(path_);
    }
    name_at_ = [this](std::size_t level) {
      const WalkFolder& folder = frames_[level];
      return std::string_view(path_).substr(folder.name_off, folder.path_len - folder.name_off);
    };
  }
  TreeWalker(const TreeWalker&) = delete;
  TreeWalker& operator=(const TreeWalker&) = delete;
  TreeWalker(TreeWalker&&) = delete;
  TreeWalker& operator=(TreeWalker&&) = delete;
  ~TreeWalker() = default;

  WalkStats run() {
    if (!enter_start()) {
      return stats_;
    }
    FolderEntry listed;
    while (!frames_.empty()) {
      const std::size_t top = frames_.size() - 1;
      if (!frames_[top].reader.next(folders_.at(top), listed)) {
        leave();
      } else if (!visit(top, listed)) {
        stats_.stopped = true;
        break;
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
    WalkEntry entry;
    if (const int error = look_at_path(path_, true, entry); error != 0) {
      skip(path_.size(), error);
      return false;
    }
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
    if (entry.kind != EntryKind::Directory || options_.max_depth == 0 ||
        control != WalkControl::Continue) {
      return false;
    }
    FolderOpen start = open_folder(path_);
    FolderIdentity identity;
    const int error = start.error != 0 ? start.error : folder_identity(start.folder, identity);
    if (error != 0) {
      skip(path_.size(), error);
      return false;
    }
    start_device_ = identity.device;
    push(std::move(start.folder), identity, 0, 0);
    return true;
  }

  // One entry of the top folder; false when the callback asked to stop.
  bool visit(std::size_t top, const FolderEntry& listed) {
    WalkEntry entry;
    entry.depth = frames_[top].depth + 1;
    const std::size_t name_off = append_name(frames_[top].path_len, listed.name);
    const FolderHandle& folder = folders_.at(top);
    const char* name = listed.name.data(); // NUL-terminated where the reader keeps it
    if (listed.kind_known) {
      entry.kind = listed.kind;
      if (listed.has_sizes) {
        entry.size = listed.size;
        entry.allocated = listed.allocated;
        entry.modified = listed.modified;
        entry.accessed = listed.accessed;
        entry.device = start_device_;
      }
      if (is_excluded(entry.kind)) {
        return true; // left out with everything below it, not even looked at
      }
    }
    // A file needs its size and an entry of unknown kind its kind; the rest only when asked.
    const bool look = options_.metadata_for_all || !listed.kind_known ||
                      (entry.kind != EntryKind::Directory && entry.kind != EntryKind::Symlink &&
                       !listed.has_sizes);
    if (look) {
      if (const int error = look_at_child(folder, name, false, entry); error != 0) {
        skip(path_.size(), error);
        return true;
      }
      if (listed.kind == EntryKind::Symlink && listed.kind_known) {
        // What the listing calls a link stays one, whatever a look by name answers (Wine answers
        // with a host link's target).
        entry.kind = EntryKind::Symlink;
      }
      entry.other_file_system = entry.kind == EntryKind::Directory && entry.device != start_device_;
      if (entry.kind != listed.kind && is_excluded(entry.kind)) {
        return true;
      }
    }
    FolderHandle child;
    if (entry.kind == EntryKind::Directory && entry.depth < options_.max_depth &&
        !entry.other_file_system) {
      FolderOpen opened = open_child_folder(folder, name, start_device_);
      if (opened.error == EXDEV) {
        entry.other_file_system = true; // reported, never entered
      } else if (opened.error != 0) {
        skip(path_.size(), opened.error);
      }
      child = std::move(opened.folder);
    }
    entry.path = path_;
    entry.name = std::string_view(path_).substr(name_off);
    ++stats_.entries;
    const WalkControl control = on_entry_(entry);
    if (child.valid() && control == WalkControl::Continue) {
      push(std::move(child), std::nullopt, entry.depth, name_off);
    }
    return control != WalkControl::Stop;
  }

  // Whether the entry whose path is being built is a folder the user excluded.
  bool is_excluded(EntryKind kind) const {
    return kind == EntryKind::Directory && !excluded_.empty() && excluded_.excludes(path_);
  }

  // Sets path_ to the text of the top folder's entry `name`; answers where the name starts.
  std::size_t append_name(std::size_t parent_len, std::string_view name) {
    path_.resize(parent_len);
    if (!path_.empty() && !ends_with_separator(path_)) {
      path_.push_back(kSeparator);
    }
    const std::size_t name_off = path_.size();
    path_.append(name);
    return name_off;
  }

  // Counts an entry the walk could not look at, open or read, and passes it on when asked; its
  // path is path_[0, path_len).
  void skip(std::size_t path_len, int error) {
    ++stats_.skipped;
    if (options_.on_error) {
      options_.on_error(OsError{path_.substr(0, path_len), error, {}});
    }
  }

  void push(FolderHandle folder, std::optional<FolderIdentity> identity, std::uint64_t depth,
            std::size_t name_off) {
    WalkFolder& frame = frames_.emplace_back();
    frame.reader = take_reader();
    frame.depth = depth;
    frame.path_len = path_.size();
    frame.name_off = name_off;
    folders_.push(std::move(folder), identity);
    ++stats_.dirs;
  }

  // Before a folder's handle is closed to stay within the limit, the rest of its listing is read.
  void park(std::size_t level, const FolderHandle& folder) {
    if (const int error = frames_[level].reader.read_rest(folder); error != 0) {
      skip(frames_[level].path_len, error);
    }
  }

  // Leaves the top folder, whose listing is done; a folder below it that was parked and cannot
  // be had again as the same folder loses the rest of its listing.
  void leave() {
    WalkFolder& done = frames_.back();
    if (const int error = done.reader.take_error(); error != 0) {
      skip(done.path_len, error);
    }
    give_reader(std::move(done.reader));
    frames_.pop_back();
    if (const int error = folders_.pop(name_at_); error != 0) {
      frames_.back().reader.drop_rest();
      skip(frames_.back().path_len, error);
    }
  }

  FolderReader take_reader() {
    if (spare_.empty()) {
      return {};
    }
    FolderReader reader = std::move(spare_.back());
    spare_.pop_back();
    return reader;
  }

  void give_reader(FolderReader&& reader) {
    if (spare_.size() < kSpareReaders) {
      reader.reset();
      spare_.push_back(std::move(reader));
    }
  }

  const WalkOptions& options_;
  const WalkCallback& on_entry_;
  WalkExclusion excluded_;
  std::string path_; // the path text of the entry being reported; each folder's is a prefix
  std::vector<WalkFolder> frames_;
  BoundedFolderStack folders_;
  BoundedFolderStack::NameAt name_at_;
  std::vector<FolderReader> spare_;
  std::uint64_t start_device_ = 0;
  WalkStats stats_;
};

} // namespace

WalkStats walk(const std::string& start, const WalkOptions& options, const WalkCallback& on_entry) {
  TreeWalker walker(start, options, on_entry);
  return walker.run();
}

} // namespace cindral::core
