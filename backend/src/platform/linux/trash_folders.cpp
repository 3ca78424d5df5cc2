// Linux: the freedesktop.org trash folders by name, from the places and the drive list.
#include "platform/trash_folders.hpp"

#include "core/path_text.hpp"
#include "platform/linux/drive_table.hpp"

#include <unistd.h>

namespace cindral::platform {

std::vector<std::string> trash_folders(const core::Places& places) {
  std::vector<std::string> folders;
  if (!places.trash_home.empty()) {
    folders.push_back(places.trash_home);
  }
  const std::string uid = std::to_string(getuid());
  if (auto drives = local_drives()) {
    for (const auto& drive : drives.value()) {
      // `$top/.Trash` holds nothing but the users' `$top/.Trash/$uid` folders.
      folders.push_back(core::join_path(drive.id, ".Trash"));
      folders.push_back(core::join_path(drive.id, ".Trash-" + uid));
    }
  }
  return folders;
}

} // namespace cindral::platform
