// The open folders of a depth-first engine (the walk, the removal engine, an explore index
// worker), bottom to top, holding at most a fixed number of handles however deep the tree: a
// folder pushed past the limit parks the oldest open one above the bottom (its identity recorded,
// its handle closed), and leaving a folder takes the parked one below it up again, through the
// left folder's ".." or down from the nearest open folder by name, refusing a folder that is not
// the one parked.
#pragma once

#include "core/folder_edge.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace cindral::core {

class BoundedFolderStack {
public:
  // Runs just before the handle of the folder at `level` (the bottom is 0) is closed to park it:
  // the walk reads the rest of that folder's listing then.
  using BeforePark = std::function<void(std::size_t level, const FolderHandle& folder)>;
  // The name of the folder at `level` (1 or more) in the folder below it.
  using NameAt = std::function<std::string_view(std::size_t level)>;

  // At most `max_open` handles open at once (no fewer than 2: the bottom and the top).
  explicit BoundedFolderStack(std::size_t max_open, BeforePark before_park = nullptr);

  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  std::size_t open_count() const { return open_; }
  // The folder at `level`; not valid while it is parked.
  const FolderHandle& at(std::size_t level) const { return slots_[level].folder; }
  const FolderHandle& top() const { return slots_.back().folder; }
  // The identity of the folder at `level`: the one given or recorded, else asked of its handle
  // now; nothing when neither can be had.
  std::optional<FolderIdentity> identity(std::size_t level);

  // Makes `folder` the top, parking the oldest open folder above the bottom first when the limit
  // is reached. `identity`, when the caller knows it, saves asking for it on parking.
  void push(FolderHandle folder, std::optional<FolderIdentity> identity = std::nullopt);

  // Leaves the top folder (its handle closes). When the folder below it was parked it is opened
  // again, through the left folder's ".." and, failing that and given `name_at`, down from the
  // nearest open folder one name at a time, never through a link, each level checked against its
  // recorded identity. 0, or why the folder below could not be had again (kFolderReplaced when
  // what was found is another folder); it then stays parked, and the caller decides what that
  // means (without `name_at` only ".." is tried: a removal stops rather than look elsewhere).
  int pop(const NameAt& name_at = nullptr);

  void clear();

private:
  struct Slot {
    FolderHandle folder;
    std::optional<FolderIdentity> identity;
  };

  void park_oldest();
  bool is_same(std::size_t level, const FolderOpen& opened) const;
  int reopen(std::size_t level, const FolderHandle& left, const NameAt& name_at);
  int reopen_from_open_folder(std::size_t level, const NameAt& name_at);

  std::vector<Slot> slots_;
  std::size_t max_open_;
  std::size_t open_ = 0;
  std::size_t oldest_open_ = 1; // no slot in [1, oldest_open_) holds an open handle
  BeforePark before_park_;
};

} // namespace cindral::core
