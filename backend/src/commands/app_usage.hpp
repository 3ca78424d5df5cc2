// Usage and cache discovery for one installed program: when it was last used and which cache
// folders it keeps. The last use comes from what the system recorded of it where it records
// such things, else from its install folder and the user's application-data folders.
#pragma once

#include "core/env.hpp"
#include "core/system_access.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::cmd {

struct AppUsage {
  std::string last_used; // timestamp text; "" when no time was found
  std::optional<std::int64_t>
      days_since_used;          // whole days to now, toward zero; none without a time
  std::string last_used_source; // "recently-used", "data-folder", "access-time" or ""
  std::uint64_t cache_size = 0;
  std::vector<std::string> cache_paths;
};

// Up to three lower-case words of the display name to look for in folder names: punctuation and
// symbols split words; words under 3 bytes, all-numeric words and stop words are dropped; the
// longest (in UTF-8 bytes) are kept, earlier first among equals.
std::vector<std::string> search_keys(std::string_view display_name);

// The application-data folders searched, in order: the user's configuration and data folders and
// the Flatpak per-app folder; none when the home folder is unknown.
std::vector<std::string> app_data_folders(const core::Places& places);

// The last use is the first found of: the program's newest recent-files entry; the newest
// change among the first entries of its install folder (where that tells of use) and of the
// matched data folders; the last read of its program file. Each source is more loosely tied to
// the program than the one before: a recent-files entry names it, a data folder only resembles
// its name, and a read of its file may come from another program.
// Never fails: what cannot be read contributes nothing.
AppUsage discover_usage(std::string_view display_name, std::string_view location,
                        const core::Env& env, const core::RecordedUse& recorded = {});

} // namespace cindral::cmd
