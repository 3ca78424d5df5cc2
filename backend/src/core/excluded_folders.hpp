// The folders the user asked every scan to leave out and every cleaning to leave alone, whatever
// the page sends. The environment holds one immutable list; the settings file is where it comes
// from.
#pragma once

#include "core/folder_identity.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::core {

// What a walk from one start leaves out, in the path texts that walk builds.
class WalkExclusion {
public:
  // The start itself is an excluded folder or lies below one: nothing is walked.
  bool everything() const { return everything_; }
  bool empty() const { return !everything_ && texts_.empty(); }
  // Whether the walk's text of a folder names an excluded folder.
  bool excludes(std::string_view folder_text) const;
  // Whether the walk's text of any entry names an excluded folder or something below one.
  bool covers(std::string_view path_text) const;

private:
  friend class ExcludedFolders;
  bool everything_ = false;
  std::vector<std::string> texts_; // sorted
};

class ExcludedFolders {
public:
  ExcludedFolders() = default;
  // `folders` as the settings keep them (absolute, normalised). Each is also resolved once here
  // (links followed), so that a path reached through a link to it meets it as well.
  explicit ExcludedFolders(const std::vector<std::string>& folders);
  // These folders and `more`, which are taken as the constructor takes its list; for a search
  // that leaves out further folders of its own (the trash) besides the user's.
  ExcludedFolders with(const std::vector<std::string>& more) const;

  bool empty() const { return entries_.empty(); }

  // The excluded folder, as the settings name it, that `path` is or lies below; nothing when
  // none. The path is judged as written ("." and ".." applied) and as removal reaches it (its
  // parent resolved, its own name kept; a trailing separator makes it the folder it leads to).
  std::optional<std::string> holding(const std::string& path) const;
  // An excluded folder that removing `path` would take with it (strictly below it, as removal
  // reaches it); nothing when none.
  std::optional<std::string> held_below(const std::string& path) const;

  // What a walk that starts at `start` (as the walk is given it) must leave out.
  WalkExclusion for_walk(const std::string& start) const;

  // Device and inode of each excluded folder that exists now, sorted, for walks that compare
  // identities instead of path texts.
  std::vector<FolderIdentity> identities() const;

private:
  struct Entry {
    std::string text;     // as the settings keep it
    std::string resolved; // links followed; the text itself when nothing resolves
  };
  std::vector<Entry> entries_;
};

} // namespace cindral::core
