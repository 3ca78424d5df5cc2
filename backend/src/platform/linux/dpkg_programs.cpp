// Debian packages as programs: dpkg's status file for sizes and maintainers, the packages' file
// lists (info/<package>.list) for which package owns which desktop entry and since when.
#include "core/path_text.hpp"
#include "core/posix/folder_records.hpp"
#include "core/posix/unique_fd.hpp"
#include "platform/linux/desktop_apps.hpp"
#include "platform/linux/text_file.hpp"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>

namespace cindral::platform {
namespace {

// Matches only a line that starts with the name followed directly by ':', so "Packages: x" never
// counts as "Package". It trims blanks and tabs on the left and spaces and '\r' on the right, so
// "Package: vim\r" gives "vim". A line that does not match and a field with an empty value both
// give "".
std::string_view field_value(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 ||
      line[name.size()] != ':') {
    return {};
  }
  line.remove_prefix(name.size() + 1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    line.remove_prefix(1);
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// One paragraph of the status file, filled field by field until a blank line ends it.
struct Stanza {
  std::string package, status, architecture;
  DpkgPackage info;
};

// The entry is stored under both "name" and "name:arch", so a .list stem in either form finds it.
// A later stanza with the same name overwrites an earlier one.
void keep_if_installed(const Stanza& s, std::unordered_map<std::string, DpkgPackage>& out) {
  // "want flag status": only the last word says whether the files are on disk.
  const bool installed =
      s.status.size() >= 10 && s.status.substr(s.status.size() - 10) == " installed";
  if (s.package.empty() || !installed) {
    return;
  }
  out[s.package] = s.info;
  if (!s.architecture.empty()) {
    out[s.package + ":" + s.architecture] = s.info;
  }
}

// Any non-digit gives 0, and so does a value that comes near the top of the range. listed_programs
// later drops such a size as no size at all.
std::uint64_t parse_kib(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9' || value > UINT64_MAX / 10 - 1) {
      return 0;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Each line sets at most one field. An empty value leaves the field as it was, because field_value
// cannot tell it from a missing field.
void read_field(std::string_view line, Stanza& s) {
  if (auto v = field_value(line, "Package"); !v.empty()) {
    s.package = v;
  } else if (auto v = field_value(line, "Status"); !v.empty()) {
    s.status = v;
  } else if (auto v = field_value(line, "Architecture"); !v.empty()) {
    s.architecture = v;
  } else if (auto v = field_value(line, "Installed-Size"); !v.empty()) {
    s.info.installed_kib = parse_kib(v);
  } else if (auto v = field_value(line, "Maintainer"); !v.empty()) {
    s.info.maintainer = v;
  }
}

// Package names are lower-case letters, digits and + - . (plus ":arch"); anything else never
// reaches a command line.
bool safe_package_name(std::string_view name) {
  return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.:") ==
                              std::string_view::npos;
}

// Falls back to the given path when realpath fails, for example on a missing file, so that path is
// still looked up as it stands.
std::string canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The .list files (package stems) that name one of the wanted paths, and which path each names.
std::vector<std::pair<std::string, std::string>>
owners_of(const std::unordered_map<std::string, std::size_t>& wanted, const std::string& info_dir) {
  // Each pair is (stem, the wanted key as stored), so a .list naming several wanted entries gives
  // one pair per entry. A missing info folder gives no pairs.
  std::vector<std::pair<std::string, std::string>> owners; // (stem, wanted path)
  const core::UniqueFd listing(::open(info_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) {
    return owners;
  }
  core::read_folder(listing.get(), [&](std::string_view name, unsigned char /*type*/) {
    if (name.size() <= 5 || name.substr(name.size() - 5) != ".list") {
      return;
    }
    const std::string list = read_text_file(core::join_path(info_dir, name));
    std::size_t start = 0;
    while (start < list.size()) {
      const auto end = std::min(list.find('\n', start), list.size());
      const std::string_view line(list.data() + start, end - start);
      if (line.size() > 8 && line.substr(line.size() - 8) == ".desktop") {
        // The exact line text must match a wanted key; this is why dpkg_programs also stores the
        // resolved path of each entry.
        if (auto it = wanted.find(std::string(line)); it != wanted.end()) {
          // The stem is the file name without ".list", so "vim:amd64.list" gives "vim:amd64".
          owners.emplace_back(std::string(name.substr(0, name.size() - 5)), it->first);
        }
      }
      // Steps past the newline; on a last line without one, end equals size and the loop stops.
      start = end + 1;
    }
  });
  return owners;
}

} // namespace

std::unordered_map<std::string, DpkgPackage> parse_dpkg_status(std::string_view text) {
  std::unordered_map<std::string, DpkgPackage> packages;
  Stanza stanza;
  std::size_t start = 0;
  // Uses "<=" so the last line is still read when the text has no final newline. A trailing stanza
  // with no blank line after it is kept by the call after the loop. Flushing an already reset
  // stanza adds nothing, because its package is empty.
  while (start <= text.size()) {
    const auto end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (line.empty() || line == "\r") {
      keep_if_installed(stanza, packages);
      stanza = Stanza{};
    } else if (line.front() != ' ' && line.front() != '\t') {
      read_field(line, stanza);
    }
    start = end + 1;
  }
  keep_if_installed(stanza, packages);
  return packages;
}

std::vector<ProgramEntry> dpkg_programs(const std::vector<DesktopEntry>& entries,
                                        const std::string& admin_dir) {
  // Entries may be reached through links (/usr/share vs a merged /usr); the lists name real paths.
  std::unordered_map<std::string, std::size_t> wanted;
  // Entries with a flatpak_id are left out. When two entries share a path, emplace keeps the first
  // entry's index.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].flatpak_id.empty()) {
      wanted.emplace(entries[i].path, i);
      wanted.emplace(canonical(entries[i].path), i);
    }
  }
  if (wanted.empty()) {
    return {};
  }
  const auto packages = parse_dpkg_status(read_text_file(core::join_path(admin_dir, "status")));
  const std::string info_dir = core::join_path(admin_dir, "info");
  std::map<std::string, const DesktopEntry*> chosen; // package stem → the entry naming it
  std::map<std::string, std::vector<const DesktopEntry*>> owned; // package stem → its entries
  for (const auto& [stem, path] : owners_of(wanted, info_dir)) {
    // The path comes from wanted's own keys, so at() always finds it.
    const DesktopEntry* entry = &entries[wanted.at(path)];
    owned[stem].push_back(entry);
    const std::string package = stem.substr(0, stem.find(':'));
    // Per stem, an entry whose id is "<package>.desktop" wins and is never replaced; otherwise the
    // smallest id wins. Example for stem "foo:amd64": if "b.desktop" arrives first, then
    // "a.desktop" replaces it, then "foo.desktop" replaces that and stays.
    auto [it, fresh] = chosen.emplace(stem, entry);
    const bool better = entry->id == package + ".desktop" || entry->id < it->second->id;
    if (!fresh && it->second->id != package + ".desktop" && better) {
      it->second = entry;
    }
  }
  std::vector<ProgramEntry> programs;
  for (const auto& [stem, entry] : chosen) {
    // The lookup tries the full stem first, then the name before ':'. Stems with no installed
    // stanza are skipped.
    auto package = packages.find(stem);
    if (package == packages.end()) {
      package = packages.find(stem.substr(0, stem.find(':')));
    }
    if (package == packages.end()) {
      continue;
    }
    ProgramEntry p;
    p.display_name = entry->name;
    p.estimated_kib = package->second.installed_kib;
    // The modification date of the package's .list file serves as the install date.
    p.install_date = local_date_of(core::join_path(info_dir, stem + ".list"));
    p.publisher = package->second.maintainer;
    // Names that fail the check get no uninstall command at all.
    if (safe_package_name(stem)) {
      p.uninstall = "pkexec dpkg --remove " + stem;
    }
    // Every entry the package owns adds its identity, not only the chosen one, so none of them is
    // later taken for an AppImage.
    for (const DesktopEntry* owned_entry : owned[stem]) {
      add_identity(*owned_entry, p);
    }
    programs.push_back(std::move(p));
  }
  return programs;
}

} // namespace cindral::platform
