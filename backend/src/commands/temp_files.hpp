// The folders the temp-file commands measure and clean, and the cleaning itself over any list of
// folders and exclusions, so tests can point it at fixture trees instead of the machine's.
#pragma once

#include "core/env.hpp"
#include "core/records.hpp"
#include "platform/temp_exclusions.hpp"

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

// Removes from each folder, at any depth, what the user owns and nothing has written or changed
// for more than a day before env.now; a folder goes whole only when all of it goes. Never a
// mount point or anything below one, a link's target, an entry in use (a socket, a locked
// folder), a kept name of the user cache, what `exclusions` keep or a folder the user excluded
// (env.excluded), each with everything below it. deleted_count counts every
// entry removed (files, links and folders, at any depth); freed_space their bytes.
core::DeleteResult clean_temp_folders(const std::vector<TempFolderToClean>& folders,
                                      const std::vector<platform::TempExclusion>& exclusions,
                                      const core::Env& env);

} // namespace cindral::cmd
