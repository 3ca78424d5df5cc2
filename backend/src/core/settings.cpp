// The settings' rules in one place, shared by the file reader and the commands that change them,
// so a value the file may hold is exactly a value the page may set.
#include "core/settings.hpp"

#include "core/bounded_json.hpp"
#include "core/path_text.hpp"
#include "core/utf8_text.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace cindral::core {
namespace {

using Json = nlohmann::json;

// Bounds the file's text before any field is read: at most kMaxSettingsFileBytes and a nesting
// depth of 4, above the two levels a valid file needs (the object and its excluded_folders list).
constexpr JsonLimits kFileLimits{.max_bytes = kMaxSettingsFileBytes, .max_depth = 4};

// Prefixes the file's key, so every message names the field ("old_download_days: must be ...").
// normalised also wraps folder errors with it, giving "excluded_folders: ...".
Error field_error(std::string_view key, std::string_view reason) {
  std::string text(key);
  text.append(": ").append(reason);
  return fail(std::move(text));
}

// The low bound is always 1, so 0 is never a valid count; range_text(36500) gives "must be a whole
// number from 1 to 36500".
std::string range_text(std::uint64_t high) {
  return "must be a whole number from 1 to " + std::to_string(high);
}

// An empty explore root stays "" instead of failing the way normalised_folder fails on empty text;
// any other root must normalise to an absolute folder.
Result<std::string> normalised_root(const std::string& root) {
  if (root.empty()) {
    return root;
  }
  return normalised_folder(root);
}

// Each folder is normalised before sorting, so "/a/b/" and "/a/./b" both become "/a/b" and
// collapse into one entry.
Result<std::vector<std::string>> normalised_folders(const std::vector<std::string>& folders) {
  std::vector<std::string> out;
  out.reserve(folders.size());
  for (const auto& folder : folders) {
    auto normal = normalised_folder(folder);
    if (!normal) {
      return normal.error();
    }
    // Compared after normalising, so a path such as "/a/.." also counts as the root folder here.
    if (normal.value() == std::string(1, kSeparator)) {
      return fail("the root folder cannot be excluded: nothing would be left to scan");
    }
    out.push_back(std::move(normal).value());
  }
  // std::unique only drops adjacent duplicates, so the sort must come first; it also gives the
  // sorted order normalised promises.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  // Counted after duplicates are removed, so a longer list whose distinct folders fit still
  // passes.
  if (out.size() > kMaxExcludedFolders) {
    return fail("more than " + std::to_string(kMaxExcludedFolders) + " excluded folders");
  }
  return out;
}

// The file's value of an unsigned key within [1, high], or why it is not one.
Result<std::uint64_t> file_count(const Json& value, std::string_view key, std::uint64_t high) {
  // Floats and booleans fail here, so 1.0 is rejected even though its value is whole.
  if (!value.is_number_integer()) {
    return field_error(key, range_text(high));
  }
  // The parser keeps non-negative integers as unsigned, so a negative value such as -5 skips this
  // branch and gets the same range error.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n >= 1 && n <= high) {
      return n;
    }
  }
  return field_error(key, range_text(high));
}

// Only the type is checked here; size_mode's allowed words and the root's form are checked later
// by normalised.
Result<std::string> file_text(const Json& value, std::string_view key) {
  if (!value.is_string()) {
    return field_error(key, "must be a string");
  }
  return value.get<std::string>();
}

Result<std::vector<std::string>> file_folders(const Json& value, std::string_view key) {
  // The list's length is checked before any element is copied; each element is only type-checked
  // here and normalised later.
  if (!value.is_array() || value.size() > kMaxExcludedFolders) {
    return field_error(key, "must be a list of at most " + std::to_string(kMaxExcludedFolders) +
                                " folders");
  }
  std::vector<std::string> folders;
  for (const auto& element : value) {
    if (!element.is_string()) {
      return field_error(key, "must hold only strings");
    }
    folders.push_back(element.get<std::string>());
  }
  return folders;
}

// Reads each known key present in `object` into `out`; the first problem's text.
Status read_fields(const Json& object, Settings& out) {
  // "version" may be missing and the file is then read as the current version; when present it
  // must be exactly kSettingsVersion as an unsigned number, so "1" or 1.0 fails.
  if (const auto at = object.find("version"); at != object.end()) {
    if (!at->is_number_unsigned() || at->get<std::uint64_t>() != kSettingsVersion) {
      return field_error("version", "must be " + std::to_string(kSettingsVersion));
    }
  }
  // A missing key leaves the field at whatever default `out` already holds.
  const auto count = [&](const char* key, std::uint64_t high, std::uint64_t& field) -> Status {
    if (const auto at = object.find(key); at != object.end()) {
      auto n = file_count(*at, key, high);
      if (!n) {
        return n.error();
      }
      field = n.value();
    }
    return Unit{};
  };
  const auto text = [&](const char* key, std::string& field) -> Status {
    if (const auto at = object.find(key); at != object.end()) {
      auto s = file_text(*at, key);
      if (!s) {
        return s.error();
      }
      field = std::move(s).value();
    }
    return Unit{};
  };
  // All four reads run before any status is checked, so a later field may already be written when
  // an earlier one failed; the first failure in list order is still the one returned, and
  // parse_settings drops `out` on any error.
  for (const auto& status :
       {count("large_file_min_mb", kMaxLargeFileMinMb, out.large_file_min_mb),
        count("old_download_days", kMaxOldDownloadDays, out.old_download_days),
        text("explore_root", out.explore_root), text("size_mode", out.size_mode)}) {
    if (!status) {
      return status.error();
    }
  }
  // A present list replaces the default as a whole, never merged with it.
  if (const auto at = object.find("excluded_folders"); at != object.end()) {
    auto folders = file_folders(*at, "excluded_folders");
    if (!folders) {
      return folders.error();
    }
    out.excluded_folders = std::move(folders).value();
  }
  return Unit{};
}

} // namespace

Result<std::string> normalised_folder(std::string_view text) {
  if (text.empty()) {
    return fail("an empty path is not a folder");
  }
  // Built before the length check from at most the first 200 bytes, so a very long path gives a
  // short message.
  const std::string quoted = "\"" + utf8_lossy(text.substr(0, 200)) + "\"";
  // The limit applies to the text as given, before "." and ".." are applied.
  if (text.size() > kMaxSettingsPathBytes) {
    return fail("a path longer than " + std::to_string(kMaxSettingsPathBytes) +
                " bytes cannot be kept");
  }
  if (text.find('\0') != std::string_view::npos) {
    return fail("a path with a NUL character cannot be kept");
  }
  // Counts as valid UTF-8 only when utf8_lossy returns the text unchanged.
  if (utf8_lossy(text) != text) {
    return fail(quoted + " is not valid UTF-8");
  }
  const std::filesystem::path path{std::string(text)};
  // std::filesystem decides this for the platform it runs on, so "/a" is absolute on Linux but not
  // on Windows, where a drive or share root is needed.
  if (!path.is_absolute()) {
    return fail(quoted + " is not an absolute path");
  }
  // lexically_normal works on the text alone, never the disk: "/home/u/./a/../b/" becomes
  // "/home/u/b/", then the trailing separator is removed, giving "/home/u/b".
  return std::string(without_trailing_separators(path.lexically_normal().string()));
}

Result<Settings> normalised(Settings settings) {
  if (settings.large_file_min_mb < 1 || settings.large_file_min_mb > kMaxLargeFileMinMb) {
    return field_error("large_file_min_mb", range_text(kMaxLargeFileMinMb));
  }
  if (settings.old_download_days < 1 || settings.old_download_days > kMaxOldDownloadDays) {
    return field_error("old_download_days", range_text(kMaxOldDownloadDays));
  }
  // An exact, case-sensitive match, so "Disk" is rejected.
  if (std::find(kSettingsSizeModes.begin(), kSettingsSizeModes.end(), settings.size_mode) ==
      kSettingsSizeModes.end()) {
    return field_error("size_mode", R"(must be "apparent" or "disk")");
  }
  auto root = normalised_root(settings.explore_root);
  if (!root) {
    return field_error("explore_root", root.error().text);
  }
  settings.explore_root = std::move(root).value();
  auto folders = normalised_folders(settings.excluded_folders);
  if (!folders) {
    return field_error("excluded_folders", folders.error().text);
  }
  settings.excluded_folders = std::move(folders).value();
  // A normalised value never carries an earlier notice; settings_text does not write it either.
  settings.notice.clear();
  return settings;
}

Result<Settings> parse_settings(std::string_view text) {
  auto parsed = parse_bounded(text, kFileLimits);
  if (!parsed) {
    return parsed.error();
  }
  if (!parsed.value().is_object()) {
    return fail("not a JSON object");
  }
  // Starts from the defaults, so a key the file lacks keeps its default value.
  Settings settings;
  if (auto read = read_fields(parsed.value(), settings); !read) {
    return read.error();
  }
  // File values pass through the same normalised as values the page sets, so a hand-edited root
  // "/a/../b" is read as "/b".
  return normalised(std::move(settings));
}

std::string settings_text(const Settings& settings) {
  // OrderedJson keeps insertion order, so keys are written in this order with version first.
  const OrderedJson file = {{"version", kSettingsVersion},
                            {"large_file_min_mb", settings.large_file_min_mb},
                            {"old_download_days", settings.old_download_days},
                            {"explore_root", settings.explore_root},
                            {"size_mode", settings.size_mode},
                            {"excluded_folders", settings.excluded_folders}};
  // Indent of 2 puts one key per line; non-ASCII is written as UTF-8 rather than escaped, and
  // invalid UTF-8 is replaced instead of throwing.
  return file.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

// The page's record leaves out the version and, unlike the file, carries the notice.
OrderedJson to_json(const Settings& v) {
  return {{"large_file_min_mb", v.large_file_min_mb},
          {"old_download_days", v.old_download_days},
          {"explore_root", v.explore_root},
          {"size_mode", v.size_mode},
          {"excluded_folders", to_json(v.excluded_folders)},
          {"notice", v.notice}};
}

} // namespace cindral::core
