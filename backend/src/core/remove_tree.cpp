// The removal engine, written once over the remover edge (core/folder_remover.hpp): an explicit
// stack of folders instead of recursion, each entered relative to its parent without following
// a link, at most kMaxOpenFolders of them held open at any depth.
#include "core/remove_tree.hpp"

#include "core/bounded_folder_stack.hpp"
#include "core/folder_edge.hpp"
#include "core/folder_remover.hpp"
#include "core/path_text.hpp"
#include "core/removal_tally.hpp"

#include <cerrno>
#include <utility>
#include <vector>

namespace cindral::core {
namespace {

// Deeper folders are let go from the top of the tree down and had again on the way back, so any
// depth needs only this many handles.
constexpr std::size_t kMaxOpenFolders = 48;
// How often one entry may change under us before it is reported instead of looked at again.
constexpr int kMaxAttempts = 3;

GoneEntry gone_entry(const RemovalLook& look) {
  return {look.device, look.inode, look.size, look.allocated, look.links};
}

// What the engine keeps of a folder it entered; its handle is in the folder stack, at the same
// level.
struct RemovalFrame {
  RemovalLook look;         // the folder as entered
  std::string name;         // name in the parent folder
  std::size_t path_end = 0; // its path text is the deepest folder's, cut here
  std::vector<std::string> names;
  std::size_t next = 0;
  bool kept = false;    // something below could not be removed, so this folder stays too
  bool refused = false; // the filter keeps this folder itself; its children may still go
};

// Removes one named entry of a folder the caller holds open.
class Remover {
public:
  Remover(const FolderHandle& parent, std::string name, std::string_view path,
          const RemoveOptions& options)
      : path_(path), options_(options), tally_(report_, options), start_name_(std::move(name)),
        parent_(parent), folders_(kMaxOpenFolders) {}
  Remover(const Remover&) = delete;
  Remover& operator=(const Remover&) = delete;
  ~Remover() = default;

  RemovalReport run();

private:
  void start_folder(RemovalChild& start);
  void push_folder(FolderHandle folder, const RemovalLook& look, std::string name, bool refused);
  bool allowed(std::string_view name, const RemovalLook& look) const;
  bool start_allowed(const RemovalLook& look) const;
  void remove_entry(const std::string& name);
  bool enter_entry(RemovalChild& child, const std::string& name, bool may_go);
  void finish_top();
  void finish_start(bool stays, const std::string& path, const GoneEntry& gone);
  bool make_top_writable() const;
  void keep(std::size_t frame, std::string_view name, int error);
  void fail_start(int error) {
    report_.start_error = error;
    report_.add(OsError{path_, error, {}});
  }
  std::string path_of(std::size_t frame, std::string_view name = {}) const;
  // The path to record an entry under; "" when entries are not recorded.
  std::string recorded(std::size_t frame, std::string_view name = {}) const {
    return options_.record ? path_of(frame, name) : std::string();
  }

  const std::string path_;
  const RemoveOptions& options_;
  RemovalReport report_;
  RemovalTally tally_;
  std::string start_name_;
  const FolderHandle& parent_; // the caller's
  std::uint64_t root_device_ = 0;
  std::vector<RemovalFrame> frames_;
  // The frames' folders; deeper ones park the oldest, and leaving a folder takes its parent up
  // again through "..", checked to be the folder parked.
  BoundedFolderStack folders_;
  FolderReader reader_;
  // The deepest folder's path text, grown and cut as folders are entered and left, so that a
  // path costs its length and not its depth in joins.
  std::string current_;
  bool aborted_ = false;
};

RemovalReport Remover::run() {
  RemovalChild start(parent_, start_name_);
  const RemovalLook& look = start.look();
  int error = 0;
  if (look.error != 0) {
    fail_start(look.error);
  } else if (look.folder) {
    start_folder(start);
  } else if (!options_.remove_start) {
    // Emptying a link would empty whatever it points at.
    fail_start(look.link ? ELOOP : ENOTDIR);
  } else if (look.mount) {
    fail_start(EBUSY);
  } else if (!start_allowed(look)) {
    // kept by choice: no error
  } else if (options_.dry_run || (error = start.remove()) == 0) {
    tally_.file_went(path_, gone_entry(look));
    report_.start_removed = !options_.dry_run;
  } else {
    fail_start(error);
  }
  tally_.finish();
  return std::move(report_);
}

void Remover::start_folder(RemovalChild& start) {
  const RemovalLook& look = start.look();
  FolderIdentity parent;
  if (look.mount || folder_identity(parent_, parent) != 0 || look.device != parent.device) {
    fail_start(EBUSY); // the root of a mount: the folder holding it is on another file system
    return;
  }
  EnteredFolder entered = start.enter();
  if (!entered.folder.valid()) {
    fail_start(entered.error != 0 ? entered.error : EBUSY); // replaced since the look
    return;
  }
  root_device_ = look.device;
  push_folder(std::move(entered.folder), look, start_name_,
              !options_.remove_start || !start_allowed(look));
  while (!frames_.empty() && !aborted_) {
    RemovalFrame& top = frames_.back();
    if (top.next < top.names.size()) {
      const std::string name = std::move(top.names[top.next++]);
      remove_entry(name);
    } else {
      finish_top();
    }
  }
}

void Remover::push_folder(FolderHandle folder, const RemovalLook& look, std::string name,
                          bool refused) {
  folders_.push(std::move(folder), FolderIdentity{look.device, look.inode});
  if (frames_.empty()) {
    current_ = path_;
  } else {
    if (!ends_with_separator(current_)) {
      current_.push_back(kSeparator);
    }
    current_.append(name);
  }
  RemovalFrame& frame = frames_.emplace_back();
  frame.look = look;
  frame.name = std::move(name);
  frame.path_end = current_.size();
  frame.refused = refused;
  tally_.open_folder();
  const std::size_t index = frames_.size() - 1;
  reader_.reset();
  for (FolderEntry entry; reader_.next(folders_.top(), entry);) {
    frame.names.emplace_back(entry.name);
  }
  if (const int error = reader_.take_error(); error != 0) {
    report_.start_error = index == 0 ? error : report_.start_error;
    keep(index, {}, error);
  }
  if (options_.after_listing) {
    options_.after_listing(path_of(index));
  }
}

void Remover::remove_entry(const std::string& name) {
  const std::size_t index = frames_.size() - 1;
  bool made_writable = false;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    RemovalChild child(folders_.top(), name);
    const RemovalLook& look = child.look();
    if (look.error == ENOENT) {
      return;
    }
    if (look.error != 0) {
      return keep(index, name, look.error);
    }
    const bool may_go = allowed(name, look);
    if (look.folder) {
      if (enter_entry(child, name, may_go)) {
        return;
      }
      continue; // swapped for a link or a file: look again, it is removed as what it is now
    }
    if (!may_go) {
      frames_[index].kept = true; // kept by choice: no error
      return;
    }
    if (look.mount) {
      return keep(index, name, EBUSY); // another volume: never entered nor unmounted
    }
    const int error = options_.dry_run ? 0 : child.remove();
    if (error == 0) {
      tally_.file_went(recorded(index, name), gone_entry(look));
      return;
    }
    if (error == ENOENT) {
      return;
    }
    if (error == EISDIR) {
      continue; // became a folder since the look above
    }
    if ((error == EACCES || error == EPERM) && !made_writable && make_top_writable()) {
      made_writable = true;
      continue;
    }
    return keep(index, name, error);
  }
  keep(index, name, EAGAIN);
}

// A folder met below the start: entered and listed unless it lies on another file system.
// False when it is no longer the folder looked at, and must be looked at anew.
bool Remover::enter_entry(RemovalChild& child, const std::string& name, bool may_go) {
  const std::size_t index = frames_.size() - 1;
  const RemovalLook& look = child.look();
  if (look.mount || look.device != root_device_) {
    keep(index, name, EBUSY); // another file system: never entered
    return true;
  }
  EnteredFolder entered = child.enter();
  if (entered.folder.valid()) {
    push_folder(std::move(entered.folder), look, name, !may_go);
    return true;
  }
  if (entered.changed) {
    return false;
  }
  if (entered.error == ENOENT) {
    return true;
  }
  // Unreadable, but it may be empty. A dry run cannot tell, and a refused folder stays.
  if (may_go && !options_.dry_run && remove_empty_folder(folders_.top(), name, look) == 0) {
    tally_.open_folder();
    tally_.close_folder(true, recorded(index, name), gone_entry(look));
    return true;
  }
  keep(index, name, entered.error);
  return true;
}

void Remover::finish_top() {
  const std::size_t index = frames_.size() - 1;
  const bool stays = frames_[index].kept || frames_[index].refused;
  const GoneEntry gone = gone_entry(frames_[index].look);
  const std::string path = recorded(index);
  if (index == 0) {
    return finish_start(stays, path, gone);
  }
  // Let go of it first (a handle on a folder may keep it from being removed); a parent that
  // cannot be had again, or is not the folder we went down from, stops the removal rather than
  // touch another folder.
  if (folders_.pop() != 0) {
    report_.add(OsError{path_of(index - 1), kFolderReplaced, "moved during removal, not removed"});
    aborted_ = true;
    return;
  }
  const std::string name = std::move(frames_[index].name);
  const RemovalLook look = frames_[index].look;
  frames_.pop_back();
  current_.resize(frames_.back().path_end);
  if (stays) {
    // Kept by choice, or something inside stays and was reported where it happened.
    tally_.close_folder(false, path, gone);
    frames_.back().kept = true;
    return;
  }
  for (bool made_writable = false;;) {
    const int error = options_.dry_run ? 0 : remove_empty_folder(folders_.top(), name, look);
    if (error == 0) {
      tally_.close_folder(true, path, gone);
      return;
    }
    if (error == ENOENT) {
      tally_.close_folder(false, path, gone);
      return;
    }
    if ((error == EACCES || error == EPERM) && !made_writable && make_top_writable()) {
      made_writable = true;
      continue;
    }
    tally_.close_folder(false, path, gone);
    return keep(index - 1, name, error);
  }
}

void Remover::finish_start(bool stays, const std::string& path, const GoneEntry& gone) {
  const RemovalLook look = frames_[0].look;
  frames_.pop_back();
  (void)folders_.pop(); // the bottom: nothing below it to take up again
  if (stays) {
    tally_.close_folder(false, path, gone);
    return;
  }
  const int error = options_.dry_run ? 0 : remove_empty_folder(parent_, start_name_, look);
  if (error == 0) {
    tally_.close_folder(true, path, gone);
    report_.start_removed = !options_.dry_run;
  } else if (error == ENOENT) {
    tally_.close_folder(false, path, gone);
    report_.start_removed = true;
  } else {
    tally_.close_folder(false, path, gone);
    fail_start(error);
  }
}

bool Remover::make_top_writable() const {
  return options_.make_writable && !options_.dry_run && make_folder_writable(folders_.top());
}

bool Remover::allowed(std::string_view name, const RemovalLook& look) const {
  if (!options_.may_remove) {
    return true;
  }
  const std::string path = path_of(frames_.size() - 1, name);
  return options_.may_remove(RemovalCandidate{path, look.folder, look.uid, look.modified,
                                              look.changed, look.device, look.inode, false});
}

bool Remover::start_allowed(const RemovalLook& look) const {
  if (!options_.ask_about_start || !options_.may_remove) {
    return true;
  }
  return options_.may_remove(RemovalCandidate{path_, look.folder, look.uid, look.modified,
                                              look.changed, look.device, look.inode, true});
}

void Remover::keep(std::size_t frame, std::string_view name, int error) {
  report_.add(OsError{path_of(frame, name), error, {}});
  frames_[frame].kept = true;
}

std::string Remover::path_of(std::size_t frame, std::string_view name) const {
  std::string path = frame < frames_.size() ? current_.substr(0, frames_[frame].path_end) : path_;
  return name.empty() ? path : join_path(path, name);
}

} // namespace

RemovalReport failed_start(std::string_view path, int error) {
  RemovalReport report;
  report.start_error = error;
  report.add(OsError{std::string(path), error, {}});
  return report;
}

RemovalReport remove_child_tree(const FolderHandle& parent, std::string name,
                                std::string_view display_path, const RemoveOptions& options) {
  return Remover(parent, std::move(name), display_path, options).run();
}

RemovalReport remove_tree(const std::string& path, const RemoveOptions& options) {
  RemovalStart start = open_removal_start(path);
  if (start.error != 0) {
    return failed_start(path, start.error);
  }
  return remove_child_tree(start.parent, std::move(start.name), path, options);
}

RemoveOptions only_the_listed_item(std::uint64_t device, std::uint64_t inode) {
  RemoveOptions options;
  options.ask_about_start = true;
  // The engine asks about the start first; what is below it goes only if the start was the item.
  options.may_remove = [device, inode, same = false](const RemovalCandidate& entry) mutable {
    if (entry.start) {
      same = entry.device == device && entry.inode == inode;
    }
    return same;
  };
  return options;
}

} // namespace cindral::core
