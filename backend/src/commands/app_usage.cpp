// Usage and cache discovery: search keys from the display name, matching entries of the
// application-data folders, the well-known cache folders inside the matches measured with the
// folder-size walk, and a bounded last-use scan that leaves those cache folders out: emptying
// them is our own doing and changes their times, so they must not count as the program's use.
// What the system recorded of the program's use goes before the scan, and its program file's last
// read after it.
#include "commands/app_usage.hpp"

#include "core/folder_size.hpp"
#include "core/path_text.hpp"
#include "core/timestamp.hpp"
#include "core/unicode.hpp"
#include "core/utf8_text.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace cindral::cmd {
namespace {

constexpr std::array<std::string_view, 30> kStopWords = {
    "the",     "for",     "and",          "windows", "win",         "x64",        "x86",  "32bit",
    "64bit",   "edition", "professional", "pro",     "enterprise",  "free",       "lite", "premium",
    "version", "client",  "desktop",      "app",     "application", "tools",      "tool", "suite",
    "studio",  "inc",     "ltd",          "llc",     "corp",        "corporation"};

constexpr std::array<std::string_view, 16> kCacheFolders = {
    "Cache",          "Code Cache",    "GPUCache",
    "ShaderCache",    "ServiceWorker", "Service Worker",
    "Crashpad",       "CrashReports",  "logs",
    "Logs",           "tmp",           "Temp",
    "blob_storage",   "DawnCache",     "DawnGraphiteCache",
    "DawnWebGPUCache"};

// Browser profiles keep a second set of caches here (Linux has no "User Data" level).
constexpr std::array<std::string_view, 1> kProfileFolders = {"Default"};

constexpr std::size_t kMaxKeys = 3;
constexpr std::size_t kMinKeyBytes = 3;
constexpr std::uint64_t kLocationEntries = 60;
constexpr std::uint64_t kMatchEntries = 40;
constexpr std::uint64_t kLastUseDepth = 2;
constexpr std::uint64_t kCacheDepth = 5;
constexpr std::int64_t kSecondsPerDay = 86400;

bool alphanumeric(char32_t c) {
  return core::is_alphabetic(c) || core::is_numeric(c);
}

bool usable_word(const std::string& word) {
  if (word.size() < kMinKeyBytes) {
    return false;
  }
  const std::u32string points = core::code_points_of(word);
  const bool all_numeric = std::all_of(points.begin(), points.end(), core::is_numeric);
  return !all_numeric && std::find(kStopWords.begin(), kStopWords.end(), word) == kStopWords.end();
}

// Every character that is not alphabetic or numeric splits words. A bitness marker written
// "64-bit" or "32 bit" splits into a number and "bit"; that "bit" names no program either.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  std::string previous;
  const auto flush = [&] {
    if (word.empty()) {
      return;
    }
    const bool bitness = word == "bit" && (previous == "32" || previous == "64");
    if (usable_word(word) && !bitness) {
      words.push_back(word);
    }
    previous = std::move(word);
    word.clear();
  };
  for (const char32_t c : core::code_points_of(text)) {
    if (alphanumeric(c)) {
      core::append_utf8(word, c);
    } else {
      flush();
    }
  }
  flush();
  return words;
}

bool later(const core::FileTime& a, const core::FileTime& b) {
  return a.seconds != b.seconds ? a.seconds > b.seconds : a.nanoseconds > b.nanoseconds;
}

using FolderIds = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// The newest modification time among the first `limit` entries of a shallow walk from `path`;
// the cache folders in `caches` (by device and inode) and what they hold are passed over.
void scan_last_use(const std::string& path, std::uint64_t limit, const FolderIds& caches,
                   const core::Env& env, std::optional<core::FileTime>& newest) {
  if (!core::path_metadata(path, true)) {
    return;
  }
  std::uint64_t seen = 0;
  core::walk(path,
             {.max_depth = kLastUseDepth,
              .include_start = true,
              .metadata_for_all = true,
              .excluded = env.excluded.get()},
             [&](const core::WalkEntry& e) {
               if (e.kind == core::EntryKind::Directory && caches.count({e.device, e.inode}) != 0) {
                 return core::WalkControl::SkipChildren;
               }
               if (!newest || later(e.modified, *newest)) {
                 newest = e.modified;
               }
               return ++seen >= limit ? core::WalkControl::Stop : core::WalkControl::Continue;
             });
}

std::vector<std::string> matched_entries(const std::vector<std::string>& keys,
                                         const core::Places& places) {
  std::vector<std::string> matches;
  if (keys.empty()) {
    return matches;
  }
  for (const auto& folder : app_data_folders(places)) {
    (void)core::list_folder(folder, false, [&](const core::WalkEntry& e) {
      const std::string name = core::to_lower_full(e.name);
      const bool hit = std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
        return name.find(key) != std::string::npos;
      });
      if (hit) {
        matches.push_back(core::join_path(folder, e.name));
      }
    });
  }
  return matches;
}

// Candidate cache folders of one matched entry, in table order, each real folder taken once.
void add_cache_candidates(const std::string& match, FolderIds& taken,
                          std::vector<std::string>& candidates) {
  const auto take_from = [&](const std::string& base) {
    for (const auto name : kCacheFolders) {
      std::string candidate = core::join_path(base, name);
      const auto meta = core::path_metadata(candidate, true);
      if (meta && meta->kind == core::EntryKind::Directory &&
          taken.emplace(meta->device, meta->inode).second) {
        candidates.push_back(std::move(candidate));
      }
    }
  };
  take_from(match);
  for (const auto sub : kProfileFolders) {
    const std::string profile = core::join_path(match, sub);
    if (core::path_metadata(profile, true)) {
      take_from(profile);
    }
  }
}

void fill_last_use(const std::optional<core::FileTime>& newest, const char* source,
                   const core::Env& env, AppUsage& usage) {
  if (!newest) {
    return;
  }
  usage.last_used_source = source;
  const auto since_epoch = env.now().time_since_epoch();
  const std::int64_t now_seconds = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  usage.days_since_used =
      newest->seconds >= 1 ? (now_seconds - newest->seconds) / kSecondsPerDay : 0;
  usage.last_used = core::timestamp_text(*newest);
}

} // namespace

std::vector<std::string> search_keys(std::string_view display_name) {
  std::vector<std::string> words = words_of(core::to_lower_full(display_name));
  std::stable_sort(words.begin(), words.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  if (words.size() > kMaxKeys) {
    words.resize(kMaxKeys);
  }
  return words;
}

std::vector<std::string> app_data_folders(const core::Places& places) {
  if (places.home.empty()) {
    return {};
  }
  const auto or_home = [&](const std::string& dir, const char* fallback) {
    return dir.empty() ? core::join_path(places.home, fallback) : dir;
  };
  return {or_home(places.config_home, ".config"), or_home(places.data_home, ".local/share"),
          core::join_path(places.home, ".var/app")};
}

AppUsage discover_usage(std::string_view display_name, std::string_view location,
                        const core::Env& env, const core::RecordedUse& recorded) {
  AppUsage usage;
  const auto matches = matched_entries(search_keys(display_name), env.places);
  FolderIds caches;
  std::vector<std::string> candidates;
  for (const auto& match : matches) {
    add_cache_candidates(match, caches, candidates);
  }
  if (recorded.recently_used) {
    fill_last_use(recorded.recently_used, "recently-used", env, usage);
  } else {
    std::optional<core::FileTime> newest;
    if (!location.empty() && recorded.location_shows_use) {
      scan_last_use(std::string(location), kLocationEntries, caches, env, newest);
    }
    for (const auto& match : matches) {
      scan_last_use(match, kMatchEntries, caches, env, newest);
    }
    fill_last_use(newest, "data-folder", env, usage);
  }
  if (usage.last_used_source.empty()) {
    fill_last_use(recorded.executable_read, "access-time", env, usage);
  }
  for (const auto& candidate : candidates) {
    if (env.excluded->holding(candidate)) {
      continue; // never offered for cleaning, which would refuse it
    }
    const auto size = core::folder_size(candidate, kCacheDepth, env.excluded.get());
    if (size.bytes > 0) {
      usage.cache_size += size.bytes;
      usage.cache_paths.push_back(candidate);
    }
  }
  return usage;
}

} // namespace cindral::cmd
