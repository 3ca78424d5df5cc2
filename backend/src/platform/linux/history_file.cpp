// Where the history store lives on Linux: beside the other state the XDG rules keep per user.
#include "platform/history_file.hpp"

#include "core/path_text.hpp"

namespace cindral::platform {

std::string history_file_path(const core::Places& places) {
  // Places already fell back to ~/.local/state and ignored a relative XDG_STATE_HOME.
  if (places.state_home.empty() || places.state_home.front() != '/') {
    return "";
  }
  return core::join_path(core::join_path(places.state_home, "cindral"), "history.sqlite3");
}

} // namespace cindral::platform
