// Linux: the user's folders from $HOME (or the passwd entry), the XDG base and user directories,
// and $TMPDIR. Relative values in the environment are ignored, as the XDG rules require.
#include "core/path_text.hpp"
#include "platform/environment.hpp"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace cindral::platform {
namespace {

std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') {
    return "";
  }
  return value;
}

std::string home_folder() {
  std::string home = absolute_env("HOME");
  if (!home.empty()) {
    return home;
  }
  const passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return entry->pw_dir;
  }
  return "";
}

std::string xdg_dir(const char* variable, const std::string& home, const char* fallback) {
  std::string dir = absolute_env(variable);
  if (!dir.empty() || home.empty()) {
    return dir;
  }
  return core::join_path(home, fallback);
}

struct UserDir {
  const char* key;      // the variable name in user-dirs.dirs
  const char* fallback; // under the home when the file does not name it
};

constexpr UserDir kDownloadDir = {"XDG_DOWNLOAD_DIR", "Downloads"};
constexpr UserDir kUserDirs[] = {
    {"XDG_DESKTOP_DIR", "Desktop"},
    {"XDG_DOCUMENTS_DIR", "Documents"},
    kDownloadDir,
    {"XDG_MUSIC_DIR", "Music"},
    {"XDG_PICTURES_DIR", "Pictures"},
    {"XDG_VIDEOS_DIR", "Videos"},
    {"XDG_TEMPLATES_DIR", "Templates"},
    {"XDG_PUBLICSHARE_DIR", "Public"},
};

// The lines of user-dirs.dirs, read once; none when there is no such file.
std::vector<std::string> user_dirs_lines(const std::string& config_home) {
  std::ifstream in(core::join_path(config_home, "user-dirs.dirs"));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

// The value of `key` in user-dirs.dirs: "$HOME/sub" or an absolute path, in double quotes; "" when
// the key is absent or its value is malformed or relative.
std::string user_dir_entry(const std::vector<std::string>& lines, const std::string& key,
                           const std::string& home) {
  for (const auto& line : lines) {
    if (line.rfind(key, 0) != 0 || line.size() == key.size() || line[key.size()] != '=') {
      continue;
    }
    std::string value = line.substr(key.size() + 1);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
      return "";
    }
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      return home + value.substr(5);
    }
    return value.empty() || value.front() != '/' ? "" : value;
  }
  return "";
}

std::string user_dir(const std::vector<std::string>& lines, const UserDir& dir,
                     const std::string& home) {
  std::string path = user_dir_entry(lines, dir.key, home);
  return path.empty() ? core::join_path(home, dir.fallback) : path;
}

std::vector<std::string> data_dirs() {
  const char* value = std::getenv("XDG_DATA_DIRS");
  std::string list = value != nullptr && value[0] != '\0' ? value : "/usr/local/share:/usr/share";
  std::vector<std::string> dirs;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) {
      end = list.size();
    }
    std::string dir = list.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') {
      dirs.push_back(dir);
    }
    start = end + 1;
  }
  return dirs;
}

std::string temp_folder() {
  std::string dir = absolute_env("TMPDIR");
  if (dir.empty()) {
    dir = "/tmp";
  }
  if (!core::ends_with_separator(dir)) {
    dir.push_back('/');
  }
  return dir;
}

} // namespace

core::Places resolve_places() {
  core::Places places;
  places.home = home_folder();
  places.config_home = xdg_dir("XDG_CONFIG_HOME", places.home, ".config");
  places.data_home = xdg_dir("XDG_DATA_HOME", places.home, ".local/share");
  places.cache_home = xdg_dir("XDG_CACHE_HOME", places.home, ".cache");
  places.data_dirs = data_dirs();
  places.temp = temp_folder();
  places.state_home = xdg_dir("XDG_STATE_HOME", places.home, ".local/state");
  places.system_temp = "/var/tmp";
  if (!places.home.empty()) {
    const auto lines = user_dirs_lines(places.config_home);
    places.downloads = user_dir(lines, kDownloadDir, places.home);
    for (const auto& dir : kUserDirs) {
      places.user_dirs.push_back(user_dir(lines, dir, places.home));
    }
  }
  if (!places.data_home.empty()) {
    places.trash_home = core::join_path(places.data_home, "Trash");
  }
  return places;
}

} // namespace cindral::platform
