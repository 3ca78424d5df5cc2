// The folders the temp-file commands measure and clean, and the cleaning itself over any list of
// folders, so tests can point it at fixture trees instead of the machine's /var/tmp.
#pragma once

#include "core/env.hpp"
#include "core/records.hpp"

#include <string>
#include <vector>

namespace cindral::cmd {

inline constexpr std::int64_t kTempMaxAgeSeconds = 86400;

struct TempFolderToClean {
  std::string path;
  bool user_cache = false; // entries that hold state, not cache, are kept here
};

// Measured by get_temp_info: the user cache (when there is a home), the system temp folder
// (/var/tmp on Linux), the process temp.
std::vector<std::string> temp_folders_to_measure(const core::Places& places);
// Cleaned by clean_temp_files: the first two of those.
std::vector<TempFolderToClean> temp_folders_to_clean(const core::Places& places);

// Removes the entries directly inside each folder that the user owns and last wrote more than a
// day before env.now, never a mount point or a kept name of the user cache.
core::DeleteResult clean_temp_folders(const std::vector<TempFolderToClean>& folders,
                                      const core::Env& env);

} // namespace cindral::cmd
