// Linux: revealing an item through the file manager's D-Bus interface, by a detached helper so
// the call is never waited for; the helper falls back to opening the containing folder.
#include "platform/reveal.hpp"

#include "core/path_text.hpp"
#include "core/posix/folder_fd.hpp"
#include "platform/process.hpp"

namespace cindral::platform {
namespace {

// The item and its folder reach the script as positional parameters, never inside its text.
// The URI is percent-encoded, so it holds no character that the GVariant text would treat
// specially.
constexpr const char* kScript =
    "gdbus call --session --timeout 10 --dest org.freedesktop.FileManager1 "
    "--object-path /org/freedesktop/FileManager1 --method org.freedesktop.FileManager1.ShowItems "
    "\"['$1']\" '' >/dev/null 2>&1 || gio open \"$2\" >/dev/null 2>&1 || "
    "exec xdg-open \"$2\" >/dev/null 2>&1";

std::string file_uri(const std::string& path) {
  return "file://" + core::percent_encoded(path);
}

} // namespace

core::Status reveal(const std::string& path) {
  std::string full = core::absolute_path(path);
  if (full.empty()) {
    full = core::join_path("/", path); // no current folder to go by
  }
  return start_detached(
      {"/bin/sh", "-c", kScript, "sh", file_uri(full), core::split_parent(full).parent});
}

} // namespace cindral::platform
