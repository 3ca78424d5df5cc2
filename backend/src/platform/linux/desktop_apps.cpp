// Installed programs on Linux: reading desktop entries from the XDG data folders and choosing the
// sources from the environment. The package databases are read in dpkg_programs.cpp and
// flatpak_programs.cpp, AppImages found in appimage_programs.cpp, records of use read in
// recorded_use.cpp.
#include "platform/linux/desktop_apps.hpp"

#include "core/path_text.hpp"
#include "core/walk.hpp"
#include "platform/linux/text_file.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <gio/gdesktopappinfo.h>
#include <map>
#include <sys/stat.h>

namespace cindral::platform {
namespace {

constexpr std::uint64_t kMaxApplicationDepth = 8;

// Programs that run what their arguments name: a shell, an interpreter, a sandbox or a privilege
// wrapper. Their name and their file's reads belong to every program they run.
constexpr std::array<std::string_view, 22> kLaunchers = {
    "env",  "sh",   "bash",   "dash",     "zsh",        "flatpak", "snap", "python",
    "perl", "ruby", "java",   "mono",     "wine",       "gjs",     "node", "electron",
    "sudo", "gio",  "pkexec", "xdg-open", "gtk-launch", "exo-open"};

// By file name, version digits dropped: "python3.11" is "python".
bool launcher(std::string_view path) {
  std::string_view name = core::last_component(path);
  while (!name.empty() && ((name.back() >= '0' && name.back() <= '9') || name.back() == '.')) {
    name.remove_suffix(1);
  }
  return std::find(kLaunchers.begin(), kLaunchers.end(), name) != kLaunchers.end();
}

// The program's file found on $PATH (or at its absolute path), links resolved; "" for none or a
// launcher.
std::string program_file(const std::string& program) {
  if (program.empty() || launcher(program)) {
    return "";
  }
  g_autofree gchar* found = g_find_program_in_path(program.c_str());
  char resolved[PATH_MAX];
  if (found == nullptr || ::realpath(found, resolved) == nullptr || launcher(resolved)) {
    return "";
  }
  return resolved;
}

// The program Exec starts, as written: past "env", its options and its settings.
std::string exec_command(GDesktopAppInfo* info) {
  g_autofree gchar* exec = g_desktop_app_info_get_string(info, "Exec");
  g_auto(GStrv) words = nullptr;
  if (exec == nullptr || !g_shell_parse_argv(exec, nullptr, &words, nullptr)) {
    return "";
  }
  gchar** word = words;
  if (*word != nullptr && core::last_component(*word) == "env") {
    ++word;
    while (*word != nullptr &&
           (std::string_view(*word).find('=') != std::string_view::npos || (*word)[0] == '-')) {
      const std::string_view option = *word++;
      // The options that take the next word: a variable to unset, a folder to start in.
      if ((option == "-u" || option == "--unset" || option == "-C" || option == "--chdir") &&
          *word != nullptr) {
        ++word;
      }
    }
  }
  return *word == nullptr || launcher(*word) ? std::string() : std::string(*word);
}

void read_programs(GDesktopAppInfo* info, DesktopEntry& entry) {
  entry.command = exec_command(info);
  g_autofree gchar* try_exec = g_desktop_app_info_get_string(info, "TryExec");
  const std::string tried = program_file(try_exec == nullptr ? "" : try_exec);
  entry.executable = program_file(entry.command);
  if (entry.executable.empty() || (is_appimage(tried) && !is_appimage(entry.executable))) {
    entry.executable = tried;
  }
}

// The file's entry, if its ID is new: the first file of an ID masks later ones whatever it holds.
void add_entry(std::string id, std::string path, std::map<std::string, ParsedEntry>& by_id) {
  if (by_id.count(id) != 0) {
    return;
  }
  ParsedEntry parsed;
  if (auto read = parse_desktop_entry(read_text_file(path))) {
    parsed = std::move(*read);
  }
  parsed.entry.id = id;
  parsed.entry.path = std::move(path);
  by_id.emplace(std::move(id), std::move(parsed));
}

void add_entries_of(const std::string& dir, std::map<std::string, ParsedEntry>& by_id) {
  const std::size_t prefix = dir.size() + 1;
  core::walk(
      dir, {.max_depth = kMaxApplicationDepth, .include_start = false, .metadata_for_all = false},
      [&](const core::WalkEntry& e) {
        const std::string_view name = e.name;
        const bool desktop_file = name.size() > 8 && name.substr(name.size() - 8) == ".desktop";
        if (e.kind != core::EntryKind::Directory && desktop_file && e.path.size() > prefix) {
          std::string id(e.path.substr(prefix));
          std::replace(id.begin(), id.end(), '/', '-');
          add_entry(std::move(id), std::string(e.path), by_id);
        }
        return core::WalkControl::Continue;
      });
}

std::string text_of(gchar* owned) {
  g_autofree gchar* text = owned;
  return text == nullptr ? std::string() : std::string(text);
}

std::string environment_path(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : fallback;
}

} // namespace

std::optional<ParsedEntry> parse_desktop_entry(std::string_view text) {
  g_autoptr(GKeyFile) keys = g_key_file_new();
  if (!g_key_file_load_from_data(keys, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
    return std::nullopt;
  }
  // Checks the type and looks for the TryExec and Exec programs on $PATH.
  g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_keyfile(keys);
  if (info == nullptr) {
    return std::nullopt;
  }
  ParsedEntry parsed;
  // GLib's own name getter invents "Unnamed" for an entry without one.
  parsed.entry.name = text_of(g_key_file_get_locale_string(
      keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr, nullptr));
  parsed.entry.flatpak_id = text_of(g_desktop_app_info_get_string(info, "X-Flatpak"));
  read_programs(info, parsed.entry);
  parsed.shown = !parsed.entry.name.empty() && g_app_info_should_show(G_APP_INFO(info)) != FALSE &&
                 g_desktop_app_info_get_is_hidden(info) == FALSE;
  return parsed;
}

std::vector<DesktopEntry> desktop_entries(const std::vector<std::string>& application_dirs) {
  std::map<std::string, ParsedEntry> by_id;
  for (const auto& dir : application_dirs) {
    add_entries_of(dir, by_id);
  }
  std::vector<DesktopEntry> entries;
  for (auto& [id, parsed] : by_id) {
    if (parsed.shown) {
      entries.push_back(std::move(parsed.entry));
    }
  }
  return entries;
}

bool is_appimage(std::string_view path) {
  constexpr std::string_view kSuffix = ".appimage";
  const std::string_view name = core::last_component(path);
  return name.size() > kSuffix.size() &&
         std::equal(kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
                    [](char lower, char c) { return lower == g_ascii_tolower(c); });
}

void add_once(std::vector<std::string>& list, std::string_view item) {
  if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) {
    list.emplace_back(item);
  }
}

void add_identity(const DesktopEntry& entry, ProgramEntry& program) {
  constexpr std::string_view kDesktop = ".desktop";
  add_once(program.desktop_ids, entry.id);
  const std::string_view id = entry.id;
  const bool suffixed = id.size() > kDesktop.size() && id.ends_with(kDesktop);
  add_once(program.use_names, suffixed ? id.substr(0, id.size() - kDesktop.size()) : id);
  add_once(program.use_names, entry.name);
  add_once(program.use_names, core::last_component(entry.command));
  add_once(program.use_names, core::last_component(entry.executable));
  add_once(program.executables, entry.executable);
}

ProgramSources program_sources(const core::Places& places) {
  ProgramSources sources;
  if (!places.data_home.empty()) {
    sources.application_dirs.push_back(core::join_path(places.data_home, "applications"));
  }
  for (const auto& dir : places.data_dirs) {
    sources.application_dirs.push_back(core::join_path(dir, "applications"));
  }
  sources.dpkg_admin_dir = environment_path("DPKG_ADMINDIR", "/var/lib/dpkg");
  // The variable replaces all system installations, so that a fixture machine sees only its own.
  if (const std::string system = environment_path("FLATPAK_SYSTEM_DIR", ""); !system.empty()) {
    sources.flatpak.push_back({system, false});
  } else {
    sources.flatpak.push_back({"/var/lib/flatpak", false});
    const auto configured =
        configured_flatpak_installations(environment_path("FLATPAK_CONFIG_DIR", "/etc/flatpak"));
    sources.flatpak.insert(sources.flatpak.end(), configured.begin(), configured.end());
  }
  const std::string user_default =
      places.data_home.empty() ? std::string() : core::join_path(places.data_home, "flatpak");
  const std::string user = environment_path("FLATPAK_USER_DIR", user_default);
  if (!user.empty()) {
    sources.flatpak.push_back({user, true});
  }
  if (!places.home.empty()) {
    sources.appimage_dirs = {core::join_path(places.home, "Applications"),
                             core::join_path(places.home, "AppImages")};
    sources.flatpak_app_data = core::join_path(places.home, ".var/app");
  }
  if (!places.data_home.empty()) {
    sources.recent_files = core::join_path(places.data_home, "recently-used.xbel");
  }
  return sources;
}

std::string local_date_of(const std::string& path) {
  struct stat st {};
  std::tm local{};
  if (::stat(path.c_str(), &st) != 0 || ::localtime_r(&st.st_mtim.tv_sec, &local) == nullptr) {
    return "";
  }
  char text[16] = {};
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

} // namespace cindral::platform
