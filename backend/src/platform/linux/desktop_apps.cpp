// Linux stand-in for the installed-programs script: reading desktop entries from the XDG data
// folders, choosing the sources from the environment, and printing the programs found. The
// package databases are read in dpkg_programs.cpp and flatpak_programs.cpp.
#include "platform/linux/desktop_apps.hpp"

#include "core/path_text.hpp"
#include "core/walk.hpp"
#include "platform/linux/text_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

namespace cindral::platform {
namespace {

constexpr std::uint64_t kMaxApplicationDepth = 8;

// Desktop entry string values escape blanks, line breaks, tabs and backslashes.
std::string unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    const char code = value[++i];
    out.push_back(code == 's'   ? ' '
                  : code == 'n' ? '\n'
                  : code == 't' ? '\t'
                  : code == 'r' ? '\r'
                                : code);
  }
  return out;
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The keys of the [Desktop Entry] group; the first occurrence of a key counts.
std::map<std::string, std::string, std::less<>> main_group(std::string_view text) {
  std::map<std::string, std::string, std::less<>> keys;
  bool in_group = false;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    const std::string_view l = trim_spaces(line);
    if (l.empty() || l.front() == '#') {
      continue;
    }
    if (l.front() == '[') {
      if (in_group) {
        break;
      }
      in_group = l == "[Desktop Entry]";
      continue;
    }
    const auto eq = l.find('=');
    if (in_group && eq != std::string_view::npos) {
      keys.emplace(std::string(trim_spaces(l.substr(0, eq))),
                   std::string(trim_spaces(l.substr(eq + 1))));
    }
  }
  return keys;
}

void add_entries_of(const std::string& dir, std::map<std::string, ParsedEntry>& by_id) {
  const std::size_t prefix = dir.size() + 1;
  core::walk(
      dir, {.max_depth = kMaxApplicationDepth, .include_start = false, .metadata_for_all = false},
      [&](const core::WalkEntry& e) {
        const std::string_view name = e.name;
        const bool desktop_file = name.size() > 8 && name.substr(name.size() - 8) == ".desktop";
        if (e.kind == core::EntryKind::Directory || !desktop_file || e.path.size() <= prefix) {
          return core::WalkControl::Continue;
        }
        std::string id(e.path.substr(prefix));
        std::replace(id.begin(), id.end(), '/', '-');
        if (by_id.count(id) != 0) {
          return core::WalkControl::Continue;
        }
        std::string path(e.path);
        if (auto parsed = parse_desktop_entry(read_text_file(path))) {
          parsed->entry.id = id;
          parsed->entry.path = std::move(path);
          by_id.emplace(std::move(id), std::move(*parsed));
        }
        return core::WalkControl::Continue;
      });
}

std::string environment_path(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : fallback;
}

nlohmann::ordered_json text_or_null(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

} // namespace

std::optional<ParsedEntry> parse_desktop_entry(std::string_view text) {
  const auto keys = main_group(text);
  const auto value = [&](std::string_view key) {
    const auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
  };
  if (value("Type") != "Application") {
    return std::nullopt;
  }
  ParsedEntry parsed;
  parsed.entry.name = unescape_value(value("Name"));
  parsed.entry.flatpak_id = value("X-Flatpak");
  parsed.shown =
      value("NoDisplay") != "true" && value("Hidden") != "true" && !parsed.entry.name.empty();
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
  sources.flatpak.push_back({environment_path("FLATPAK_SYSTEM_DIR", "/var/lib/flatpak"), false});
  const std::string user_default =
      places.data_home.empty() ? std::string() : core::join_path(places.data_home, "flatpak");
  const std::string user = environment_path("FLATPAK_USER_DIR", user_default);
  if (!user.empty()) {
    sources.flatpak.push_back({user, true});
  }
  return sources;
}

std::string installed_programs_json(std::vector<ProgramEntry> programs) {
  std::erase_if(programs, [](const ProgramEntry& p) {
    return p.display_name.empty() || p.estimated_kib == 0;
  });
  std::stable_sort(programs.begin(), programs.end(),
                   [](const ProgramEntry& a, const ProgramEntry& b) {
                     return a.estimated_kib > b.estimated_kib;
                   });
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& p : programs) {
    items.push_back({{"DisplayName", p.display_name},
                     {"EstimatedSize", p.estimated_kib},
                     {"InstallDate", text_or_null(p.install_date)},
                     {"Publisher", text_or_null(p.publisher)},
                     {"InstallLocation", text_or_null(p.install_location)},
                     {"UninstallString", text_or_null(p.uninstall)},
                     {"QuietUninstallString", text_or_null(p.quiet_uninstall)}});
  }
  // A machine without desktop applications is not an error: "[]" rather than the script's
  // empty output, which its readers reject.
  const auto& shown = items.size() == 1 ? items.front() : items;
  return shown.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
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
