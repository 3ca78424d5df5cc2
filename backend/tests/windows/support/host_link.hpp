// Symbolic links for tests under Wine, which cannot make one from a Windows program
// (CreateSymbolicLinkW answers TRUE and makes nothing): the host system's ln makes it instead.
// Wine shows a host link to a folder as a folder reparse point with tag 0; a link to a file it
// shows as the file itself. Also the host's view of a path, as drive Z: shows it.
#pragma once

#include <optional>
#include <string>

namespace cindral::test {

// A host symbolic link at `link` to the folder `target` (both Windows paths); false when not under
// Wine or the link was not made, and the caller skips.
bool make_host_folder_link(const std::string& target, const std::string& link);

// The same place as the Windows path `path`, reached through drive Z:, which Wine maps to the
// host's root; nothing when not under Wine.
std::optional<std::string> through_drive_z(const std::string& path);

} // namespace cindral::test
