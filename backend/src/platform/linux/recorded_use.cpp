// What the system recorded of a program's use: the entries applications make in recent-files
// lists as they open and save files (read with GLib's own reader of the format), and the access
// times that the file system keeps of the program files.
#include "core/path_text.hpp"
#include "platform/linux/desktop_apps.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace cindral::platform {
namespace {

constexpr gint64 kMicrosecondsPerSecond = 1000000;
constexpr std::int64_t kNanosecondsPerMicrosecond = 1000;

bool later(const core::FileTime& a, const core::FileTime& b) {
  return a.seconds != b.seconds ? a.seconds > b.seconds : a.nanoseconds > b.nanoseconds;
}

bool later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

void keep_newest(std::optional<core::FileTime>& newest, const core::FileTime& time) {
  if (!newest || later(time, *newest)) {
    newest = time;
  }
}

void keep_newest(std::map<std::string, core::FileTime>& newest, std::string key,
                 const core::FileTime& time) {
  const auto [it, fresh] = newest.emplace(std::move(key), time);
  if (!fresh && later(time, it->second)) {
    it->second = time;
  }
}

std::string folded(std::string_view text) {
  g_autofree gchar* fold = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
  return fold == nullptr ? std::string() : std::string(fold);
}

// The file name of the program an entry's command starts. GTK writes the command quoted whole
// ("'gedit %u'"), others quote the program alone; GLib has put the file's URI in place of %u.
std::string program_of(std::string_view command) {
  std::string words;
  for (const char c : command) {
    if (c != '\'' && c != '"') {
      words.push_back(c);
    }
  }
  const std::string_view text = words;
  const auto start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return "";
  }
  const auto end = text.find_first_of(" \t", start);
  return folded(
      core::last_component(text.substr(start, end == std::string_view::npos ? end : end - start)));
}

// One application's entry for one file: its time, and its command when it can be read.
void read_entry(GBookmarkFile* file, const char* uri, const char* app, gint64 read_at,
                RecentFiles& recent) {
  GDateTime* stamp = nullptr; // owned by the bookmark file
  if (!g_bookmark_file_get_application_info(file, uri, app, nullptr, nullptr, &stamp, nullptr) ||
      stamp == nullptr) {
    return;
  }
  const gint64 seconds = g_date_time_to_unix(stamp);
  const gint64 micro = g_date_time_get_microsecond(stamp);
  if (seconds * kMicrosecondsPerSecond + micro >= read_at) {
    return; // GLib's stand-in for a missing time, or a time yet to come
  }
  const core::FileTime time{seconds, micro * kNanosecondsPerMicrosecond};
  keep_newest(recent.newest, time);
  keep_newest(recent.by_name, folded(app), time);
  g_autofree gchar* command = nullptr;
  // Expanding the command can fail on a malformed one; the time stands without it.
  if (g_bookmark_file_get_application_info(file, uri, app, &command, nullptr, nullptr, nullptr) &&
      command != nullptr) {
    if (std::string program = program_of(command); !program.empty()) {
      keep_newest(recent.by_program, std::move(program), time);
    }
  }
}

std::optional<core::FileTime> newest_of(const RecentFiles& recent, const ProgramEntry& program) {
  std::optional<core::FileTime> newest;
  for (const auto& name : program.use_names) {
    const std::string key = folded(name);
    for (const auto* index : {&recent.by_name, &recent.by_program}) {
      if (const auto it = index->find(key); !key.empty() && it != index->end()) {
        keep_newest(newest, it->second);
      }
    }
  }
  return newest;
}

} // namespace

RecentFiles read_recent_files(const std::string& path) {
  RecentFiles recent;
  if (path.empty()) {
    return recent;
  }
  const gint64 read_at = g_get_real_time();
  g_autoptr(GBookmarkFile) file = g_bookmark_file_new();
  if (!g_bookmark_file_load_from_file(file, path.c_str(), nullptr)) {
    return recent;
  }
  g_auto(GStrv) uris = g_bookmark_file_get_uris(file, nullptr);
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    g_auto(GStrv) apps = g_bookmark_file_get_applications(file, *uri, nullptr, nullptr);
    for (gchar** app = apps; app != nullptr && *app != nullptr; ++app) {
      read_entry(file, *uri, *app, read_at, recent);
    }
  }
  return recent;
}

std::optional<core::FileTime> recorded_read(const std::string& path) {
  struct stat st {};
  struct statvfs fs {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::statvfs(path.c_str(), &fs) != 0 ||
      (fs.f_flag & ST_NOATIME) != 0) {
    return std::nullopt;
  }
  if (!later(st.st_atim, st.st_mtim) || !later(st.st_atim, st.st_ctim)) {
    return std::nullopt;
  }
  return core::FileTime{st.st_atim.tv_sec, st.st_atim.tv_nsec};
}

void add_recorded_use(std::vector<ProgramEntry>& programs, const std::string& recent_files,
                      const std::string& flatpak_data) {
  const RecentFiles recent = read_recent_files(recent_files);
  for (auto& program : programs) {
    program.use.recently_used = newest_of(recent, program);
    if (!program.flatpak_id.empty() && !flatpak_data.empty()) {
      // Only the app itself writes the list inside its own data folder.
      const auto own = read_recent_files(
          core::join_path(flatpak_data, program.flatpak_id + "/data/recently-used.xbel"));
      if (own.newest) {
        keep_newest(program.use.recently_used, *own.newest);
      }
    }
    for (const auto& executable : program.executables) {
      if (const auto read = recorded_read(executable)) {
        keep_newest(program.use.executable_read, *read);
      }
    }
  }
}

} // namespace cindral::platform
