// The folders a command works on, resolved once per invocation by the platform layer and passed
// in, so a test can point any command at a temporary tree.
#pragma once

#include <string>
#include <vector>

namespace cindral::core {

struct Places {
  std::string home;                   // the user's profile/home folder; "" when it cannot be found
  std::string downloads;              // "" only when there is no home
  std::string temp;                   // the process temp folder, ending with a separator
  std::string system_temp;            // the machine-wide temp folder (/var/tmp on Linux)
  std::string data_home;              // XDG_DATA_HOME (Linux), the roaming AppData folder (Windows)
  std::string config_home;            // XDG_CONFIG_HOME (Linux)
  std::string cache_home;             // the per-user cache folder
  std::vector<std::string> data_dirs; // XDG_DATA_DIRS, most important first (Linux)
  std::string trash_home;             // the home trash folder (data_home + "/Trash" on Linux)
  std::string state_home;             // XDG_STATE_HOME (Linux); "" where there is none
  // The user's own folders (Linux: the XDG user directories Desktop, Documents, Downloads, Music,
  // Pictures, Videos, Templates and Public; Windows: their known folders). Never removed whole.
  std::vector<std::string> user_dirs;
};

} // namespace cindral::core
