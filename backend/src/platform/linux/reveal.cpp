// Linux: revealing an item through the file manager's D-Bus interface, by a detached helper so
// the call is never waited for; the helper falls back to opening the containing folder.
#include "platform/reveal.hpp"

#include "core/path_text.hpp"
#include "platform/process.hpp"

#include <climits>
#include <cstdlib>
#include <unistd.h>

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

std::string absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') {
    return path;
  }
  char cwd[PATH_MAX];
  std::string base = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
  return base + "/" + path;
}

std::string file_uri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0xF]);
    }
  }
  return uri;
}

std::string containing_folder(const std::string& path) {
  const std::string trimmed(core::without_trailing_separators(path));
  const auto cut = trimmed.find_last_of('/');
  return cut == 0 || cut == std::string::npos ? "/" : trimmed.substr(0, cut);
}

} // namespace

core::Status reveal(const std::string& path) {
  const std::string full = absolute(path);
  return start_detached({"/bin/sh", "-c", kScript, "sh", file_uri(full), containing_folder(full)});
}

} // namespace cindral::platform
