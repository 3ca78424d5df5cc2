// What a command receives besides its arguments: the resolved folders, the two outside facilities
// a test replaces with fakes (the system's facts and the clock), the folders the user excluded and,
// in the window, the check that a destructive command acts only on what the backend itself
// reported.
#pragma once

#include "excluded_folders.hpp"
#include "places.hpp"
#include "result.hpp"
#include "system_access.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cindral::core {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// What a destructive command may be asked to act on, by what the backend reported it as.
enum class Reported {
  removable_item,    // a found file or folder (large files, old downloads, duplicates)
  revealable_item,   // a found item or a category folder, to be shown in the file manager
  cache_folder,      // a cache folder of a listed application
  uninstall_command, // an uninstall or quiet-uninstall command line of a listed application
};

// Why `target` may not be acted on as `use`, or nothing when the backend reported it as such
// earlier in this run.
using ReportedCheck =
    std::function<std::optional<std::string>(Reported use, std::string_view target)>;

struct Env {
  Places places;
  SystemAccess system;
  Clock now;
  // Set in the window, where the page may only choose among reported items; unset in the CLI,
  // whose user names the targets.
  ReportedCheck check_reported;
  // Where the user's settings are kept; "" when there is no configuration folder, and then
  // nothing can be saved.
  std::string settings_file;
  // The folders every walk leaves out and every removal refuses, as the settings held them when
  // this environment was made. Never null; shared, never changed: a new list replaces it.
  std::shared_ptr<const ExcludedFolders> excluded = std::make_shared<const ExcludedFolders>();
};

// The refusal of `target` by the window's check, or nothing (always nothing without a check).
inline std::optional<std::string> refusal_unreported(const Env& env, Reported use,
                                                     std::string_view target) {
  return env.check_reported ? env.check_reported(use, target) : std::nullopt;
}

} // namespace cindral::core
