// Linux: the paths systemd-tmpfiles is told to leave alone when it ages /tmp and /var/tmp. Lines
// of type x (the path and everything below) and X (the path itself) say so outright; any other
// line names a path that its own line looks after, which systemd's cleaner skips whole as well.
// Configuration files with the same name shadow each other, the first folder winning. Lines
// meant only for boot (x!) count all the same: an exclusion too many keeps more, never less.
#include "core/path_text.hpp"
#include "core/posix/folder_records.hpp"
#include "core/posix/unique_fd.hpp"
#include "platform/linux/text_file.hpp"
#include "platform/temp_exclusions.hpp"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <fnmatch.h>
#include <map>
#include <optional>
#include <string>

namespace cindral::platform {
namespace {

constexpr std::string_view kTmpfilesFolders[] = {
    "/etc/tmpfiles.d", "/run/tmpfiles.d", "/usr/local/lib/tmpfiles.d", "/usr/lib/tmpfiles.d"};

// An id file's 128-bit id as the %b and %m specifiers print it: 32 lowercase hex digits.
std::string id_text(const std::string& raw) {
  std::string id;
  for (const char c : raw) {
    if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
      id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (c != '-' && std::isspace(static_cast<unsigned char>(c)) == 0) {
      return "";
    }
  }
  return id.size() == 32 ? id : "";
}

// name -> path of the file that wins it, over every folder.
std::map<std::string, std::string> winning_files(const std::vector<std::string>& folders) {
  std::map<std::string, std::string> files;
  for (const auto& folder : folders) {
    const core::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
      continue;
    }
    (void)core::read_folder(fd.get(), [&](const std::string_view name, unsigned char /*type*/) {
      if (name.size() > 5 && name.ends_with(".conf")) {
        files.emplace(name, core::join_path(folder, name)); // an earlier folder keeps its claim
      }
    });
  }
  return files;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// One backslash escape at text[i] (the backslash), appended to out; false when it is not one
// the configuration format knows.
bool unescape_one(std::string_view text, std::size_t& i, std::string& out) {
  if (i + 1 >= text.size()) {
    return false;
  }
  const char c = text[++i];
  switch (c) {
  case 'n':
    out.push_back('\n');
    return true;
  case 't':
    out.push_back('\t');
    return true;
  case 'x': {
    if (i + 2 >= text.size() || hex_value(text[i + 1]) < 0 || hex_value(text[i + 2]) < 0) {
      return false;
    }
    out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
    i += 2;
    return true;
  }
  case '\\':
  case '"':
  case '\'':
  case ' ':
    out.push_back(c);
    return true;
  default:
    return false;
  }
}

// The next whitespace-separated field, quotes removed and escapes resolved; nothing when the
// line ends first or the field is malformed.
std::optional<std::string> next_field(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])) != 0) {
    ++pos;
  }
  if (pos >= line.size()) {
    return std::nullopt;
  }
  std::string field;
  char quote = 0;
  for (; pos < line.size(); ++pos) {
    const char c = line[pos];
    if (quote == 0 && std::isspace(static_cast<unsigned char>(c)) != 0) {
      break;
    }
    if (quote != 0 && c == quote) {
      quote = 0;
    } else if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else if (c == '\\') {
      if (!unescape_one(line, pos, field)) {
        return std::nullopt;
      }
    } else {
      field.push_back(c);
    }
  }
  if (quote != 0) {
    return std::nullopt;
  }
  return field;
}

// The path with the specifiers we can know replaced; any other stands for anything, which
// makes the whole pattern match across folders.
std::optional<TempExclusion> expand(const std::string& path, const TempExclusionSource& source) {
  TempExclusion out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out.pattern.push_back(path[i]);
      continue;
    }
    const char spec = i + 1 < path.size() ? path[++i] : '\0';
    const std::string* id = spec == 'b'   ? &source.boot_id
                            : spec == 'm' ? &source.machine_id
                                          : nullptr;
    if (spec == '%') {
      out.pattern.push_back('%');
    } else if (id != nullptr && !id->empty()) {
      out.pattern += *id;
    } else if (id != nullptr) {
      out.pattern.push_back('*'); // an id is hex digits: one folder level at most
    } else {
      out.pattern.push_back('*');
      out.spans_folders = true;
    }
  }
  if (out.pattern.empty() || (out.pattern.front() != '/' && !out.spans_folders)) {
    return std::nullopt; // systemd ignores relative paths too
  }
  if (out.pattern.front() != '/' && out.pattern.front() != '*') {
    // Whatever the specifier stood for came first. Built by appending: GCC 12 at -O3 takes an
    // insert at the front for an overlapping copy and warns (-Wrestrict) where there is none.
    std::string starred = "*";
    starred += out.pattern;
    out.pattern = std::move(starred);
  }
  return out;
}

void read_lines(const std::string& text, const TempExclusionSource& source,
                std::vector<TempExclusion>& out) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    std::size_t pos = 0;
    const auto type = next_field(line, pos);
    if (!type || type->empty() || type->front() == '#') {
      continue;
    }
    const auto path = next_field(line, pos);
    if (!path) {
      continue;
    }
    auto exclusion = expand(*path, source);
    if (exclusion) {
      exclusion->type = type->front();
      out.push_back(std::move(*exclusion));
    }
  }
}

bool matches(const TempExclusion& exclusion, const std::string& path) {
  return fnmatch(exclusion.pattern.c_str(), path.c_str(),
                 exclusion.spans_folders ? 0 : FNM_PATHNAME) == 0;
}

} // namespace

TempExclusionSource system_temp_exclusion_source() {
  TempExclusionSource source;
  source.folders.assign(std::begin(kTmpfilesFolders), std::end(kTmpfilesFolders));
  source.boot_id = id_text(read_text_file("/proc/sys/kernel/random/boot_id"));
  source.machine_id = id_text(read_text_file("/etc/machine-id"));
  return source;
}

std::vector<TempExclusion> read_temp_exclusions(const TempExclusionSource& source) {
  std::vector<TempExclusion> exclusions;
  for (const auto& [name, path] : winning_files(source.folders)) {
    read_lines(read_text_file(path), source, exclusions);
  }
  return exclusions;
}

TempKeep temp_exclusion_for(const std::vector<TempExclusion>& exclusions, std::string_view path) {
  const std::string text(path);
  TempKeep keep = TempKeep::No;
  for (const auto& exclusion : exclusions) {
    if (matches(exclusion, text)) {
      if (exclusion.type != 'X') {
        return TempKeep::WithContents;
      }
      keep = TempKeep::Itself;
    }
  }
  return keep;
}

bool temp_folder_excluded(const std::vector<TempExclusion>& exclusions, std::string_view folder) {
  std::string text(core::without_trailing_separators(folder));
  for (;;) {
    for (const auto& exclusion : exclusions) {
      if (exclusion.type == 'x' && matches(exclusion, text)) {
        return true;
      }
    }
    const auto cut = text.find_last_of('/');
    if (cut == std::string::npos || cut == 0) {
      return false;
    }
    text.resize(cut);
  }
}

} // namespace cindral::platform
