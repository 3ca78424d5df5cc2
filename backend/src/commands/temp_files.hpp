// The folders the temp-file commands measure and clean, and the cleaning itself over any list of
// folders and exclusions, so tests can point it at fixture trees instead of the machine's.
#pragma once

#include "core/env.hpp"
#include "core/records.hpp"
#include "core/remove_tree.hpp"
#include "platform/temp_exclusions.hpp"

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace cindral::cmd {

inline constexpr std::int64_t kTempMaxAgeSeconds = 86400;

struct TempFolderToClean {
  std::string path;
  bool user_cache = false; // entries that hold state, not cache, are kept here
};

// The user's temp folder (the user cache on Linux), the system temp folder (/var/tmp on Linux)
// and the process temp folder, in that order, each once: a folder named twice, by the same text
// or through another name for the same folder, is kept where it first appears. get_temp_info
// measures them and clean_temp_files cleans them, so what is shown is what cleaning works on.
std::vector<TempFolderToClean> temp_folders(const core::Places& places);

// One entry a preview found would go: its identity and its path text, by a hash (a plan of a
// large cache holds many entries).
struct PlannedEntry {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t path_hash = 0;
  auto operator<=>(const PlannedEntry&) const = default;
};

// What a preview of the cleaning found: the plan as shown (without its id) and every entry
// that would go, at any depth.
struct TempPlan {
  core::CleanPlan shown;
  std::vector<PlannedEntry> entries; // sorted

  // Whether the entry is one the preview found, by path and by device and inode.
  bool holds(const core::RemovalCandidate& entry) const;
};

// What cleaning would remove from each folder, at any depth: what the user owns and nothing has
// written or changed for more than a day before env.now; a folder goes whole only when all of it
// goes. Never a mount point or anything below one, a link's target, an entry in use (a socket,
// a locked folder), a kept name of the user cache, what `exclusions` keep or a folder the user
// excluded (env.excluded), each with everything below it. A dry run of the removal engine with
// the same filter as the cleaning itself. The shown plan counts the topmost entries that would
// go (a folder going whole once) and their bytes.
TempPlan plan_temp_cleaning(const std::vector<TempFolderToClean>& folders,
                            const std::vector<platform::TempExclusion>& exclusions,
                            const core::Env& env);

// Removes from the folders only what `plan` holds, each entry judged again by the same filter
// right before it goes: whatever is new or changed since the preview stays, and so does every
// folder holding it. deleted_count counts the topmost entries removed, freed_space the
// allocated bytes that left the file system.
core::DeleteResult clean_temp_folders(const std::vector<TempFolderToClean>& folders,
                                      const std::vector<platform::TempExclusion>& exclusions,
                                      const core::Env& env, const TempPlan& plan);

// The preview and the cleaning at once, for a terminal's user who asked for the cleaning itself.
core::DeleteResult clean_temp_folders(const std::vector<TempFolderToClean>& folders,
                                      const std::vector<platform::TempExclusion>& exclusions,
                                      const core::Env& env);

} // namespace cindral::cmd
