// Parking and taking up again the open folders of a depth-first engine.
#include "core/bounded_folder_stack.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace cindral::core {

BoundedFolderStack::BoundedFolderStack(std::size_t max_open, BeforePark before_park)
    : max_open_(std::max<std::size_t>(max_open, 2)), before_park_(std::move(before_park)) {}

std::optional<FolderIdentity> BoundedFolderStack::identity(std::size_t level) {
  Slot& slot = slots_[level];
  FolderIdentity id;
  if (!slot.identity && slot.folder.valid() && folder_identity(slot.folder, id) == 0) {
    slot.identity = id;
  }
  return slot.identity;
}

void BoundedFolderStack::push(FolderHandle folder, std::optional<FolderIdentity> identity) {
  if (open_ >= max_open_) {
    park_oldest();
  }
  open_ += folder.valid() ? 1 : 0;
  slots_.push_back({std::move(folder), identity});
}

// Closes the open handle nearest the bottom (the bottom's own excepted), its identity recorded
// first so that the folder is known again.
void BoundedFolderStack::park_oldest() {
  for (std::size_t level = oldest_open_; level < slots_.size(); ++level) {
    if (slots_[level].folder.valid()) {
      (void)identity(level);
      if (before_park_) {
        before_park_(level, slots_[level].folder);
      }
      slots_[level].folder.reset();
      --open_;
      oldest_open_ = level + 1;
      return;
    }
  }
}

int BoundedFolderStack::pop(const NameAt& name_at) {
  const FolderHandle left = std::move(slots_.back().folder);
  slots_.pop_back();
  open_ -= left.valid() ? 1 : 0;
  oldest_open_ = std::min(oldest_open_, std::max<std::size_t>(slots_.size(), 1));
  if (slots_.empty() || slots_.back().folder.valid()) {
    return 0;
  }
  return reopen(slots_.size() - 1, left, name_at);
}

void BoundedFolderStack::clear() {
  slots_.clear();
  open_ = 0;
  oldest_open_ = 1;
}

// Whether `opened` is the folder parked at `level`.
bool BoundedFolderStack::is_same(std::size_t level, const FolderOpen& opened) const {
  FolderIdentity id;
  return opened.error == 0 && slots_[level].identity && folder_identity(opened.folder, id) == 0 &&
         id == *slots_[level].identity;
}

int BoundedFolderStack::reopen(std::size_t level, const FolderHandle& left, const NameAt& name_at) {
  FolderOpen up = left.valid() ? open_parent_folder(left) : FolderOpen{{}, EBADF};
  int error = up.error != 0 ? up.error : kFolderReplaced;
  if (is_same(level, up)) {
    slots_[level].folder = std::move(up.folder);
    error = 0;
  } else if (name_at) {
    error = reopen_from_open_folder(level, name_at);
  }
  if (error == 0) {
    ++open_;
    oldest_open_ = std::min(oldest_open_, std::max<std::size_t>(level, 1));
  }
  return error;
}

// Comes down to the folder at `level` from the nearest open folder below it, by the names of the
// folders between, each checked to be the one parked there.
int BoundedFolderStack::reopen_from_open_folder(std::size_t level, const NameAt& name_at) {
  std::size_t from = level;
  while (from > 0 && !slots_[from].folder.valid()) {
    --from;
  }
  if (!slots_[from].folder.valid()) {
    return kFolderReplaced;
  }
  FolderHandle held;
  const FolderHandle* base = &slots_[from].folder;
  for (std::size_t at = from + 1; at <= level; ++at) {
    const std::string name(name_at(at)); // a copy, ended by a NUL
    FolderOpen next = open_child_folder(*base, name.c_str(), kAnyDevice);
    if (next.error != 0) {
      return next.error;
    }
    if (!is_same(at, next)) {
      return kFolderReplaced;
    }
    held = std::move(next.folder);
    base = &held;
  }
  slots_[level].folder = std::move(held);
  return 0;
}

} // namespace cindral::core
