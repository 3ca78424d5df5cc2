// Symbolic links for tests under Wine, which cannot make one from a Windows program
// (CreateSymbolicLinkW answers TRUE and makes nothing): the host system's ln makes it instead.
// Wine shows a host link to a folder as a folder reparse point with tag 0; a link to a file it
// shows as the file itself.
#pragma once

#include <string>

namespace cindral::test {

// A host symbolic link at `link` to the folder `target` (both Windows paths); false when not under
// Wine or the link was not made, and the caller skips.
bool make_host_folder_link(const std::string& target, const std::string& link);

} // namespace cindral::test
