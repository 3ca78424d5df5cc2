// The folders that permanent removal, trashing and cache cleaning never take as a whole: the root,
// the home and every folder that holds it, the user's own folders, the XDG base folders, the trash
// folders and mount points. Items inside them stay removable. One table, shared by every command
// that removes, which also holds the folders the user excluded: nothing at or below one of those
// is removed, whichever command asks.
#pragma once

#include "core/excluded_folders.hpp"
#include "core/places.hpp"
#include "platform/mounts.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cindral::cmd {

class ProtectedTargets {
public:
  // Resolves the protected folders of `places` once; a command checks all its items against it.
  explicit ProtectedTargets(const core::Places& places,
                            std::shared_ptr<const core::ExcludedFolders> excluded = nullptr);

  // The error line for removing `path`, or nothing when it may go. First the excluded folders:
  // "<path> is in an excluded folder (<excluded>)", and when the path goes `whole` (rather than
  // being emptied, which leaves an excluded folder inside it in place) also "<path> holds an
  // excluded folder (<excluded>)"; then the protected folders, "<path>: <refusal>".
  std::optional<std::string> refused(const std::string& path, bool whole) const;

  // Why `path` must not be removed or emptied as a whole, or nothing when it may be. The path is
  // judged as removal reaches it: its parent resolved (links, ".", "..", repeated separators), its
  // own name kept, so a link is judged as the link and never as what it points at. A path that ends
  // with a separator, or whose name is "." or "..", is judged as the folder it resolves to as well.
  // A folder is also known by its identity, so a bind mount that shows it elsewhere is no way
  // round.
  std::optional<std::string> refusal(const std::string& path) const;

private:
  struct Entry {
    std::string folder; // one resolved form of a protected folder
    std::string what;   // "your home folder", ...
  };
  struct IdEntry {
    platform::FolderId id; // a protected folder, or a folder that holds one
    std::string what;
    bool holds = false; // the folder holds `what` rather than being it
  };
  void add(const std::string& folder, const std::string& what);
  std::optional<std::string> refusal_of_form(const std::string& form) const;
  std::optional<std::string> match(const std::string& form,
                                   const std::optional<platform::FolderId>& id, bool holds) const;

  std::vector<Entry> entries_;
  std::vector<IdEntry> ids_;
  std::shared_ptr<const core::ExcludedFolders> excluded_; // never null
};

} // namespace cindral::cmd
