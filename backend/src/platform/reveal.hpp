// Showing an item in the desktop's file manager.
#pragma once

#include "core/result.hpp"

#include <string>

namespace cindral::platform {

// Asks the file manager to show `path` selected and returns without waiting for it. Linux: the
// org.freedesktop.FileManager1 ShowItems call on the session bus with the item's file:// URI;
// when no file manager answers, the containing folder is opened with the default handler.
// Windows: explorer /select,<path>. Fails only when the helper process cannot be started.
core::Status reveal(const std::string& path);

} // namespace cindral::platform
