// Installed programs on Linux: reading desktop entries from the XDG data folders and choosing the
// sources from the environment. The package databases are read in dpkg_programs.cpp and
// flatpak_programs.cpp.
#include "platform/linux/desktop_apps.hpp"

#include "core/path_text.hpp"
#include "core/walk.hpp"
#include "platform/linux/text_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <gio/gdesktopappinfo.h>
#include <map>
#include <sys/stat.h>

namespace cindral::platform {
namespace {

constexpr std::uint64_t kMaxApplicationDepth = 8;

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
