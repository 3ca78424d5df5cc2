// Where the history store lives on Windows: the user's local (not roaming) application data, as
// it is findings of this machine's disks.
#include "platform/history_file.hpp"

#include "core/path_text.hpp"

namespace cindral::platform {

std::string history_file_path(const core::Places& places) {
  // Places keeps the local application data folder as the cache folder.
  if (places.cache_home.empty()) {
    return "";
  }
  return core::join_path(core::join_path(places.cache_home, "Cindral"), "history.sqlite3");
}

} // namespace cindral::platform
