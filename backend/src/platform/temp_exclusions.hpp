// What the system's own temp cleaner leaves alone, so that our cleaning of the same folders
// leaves it too: the paths its configuration keeps out of cleaning, and entries that are in use
// in ways file times do not show (a listening socket, a locked folder).
#pragma once

#include "core/places.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::platform {

// The user's own temp folder: on Linux the user cache (XDG_CACHE_HOME, else ~/.cache), on
// Windows the profile's AppData\Local\Temp. "" when there is none.
std::string user_temp_folder(const core::Places& places);

// One configured path that cleaning must leave: a shell glob over whole path texts.
struct TempExclusion {
  std::string pattern;
  // x: the path and everything below stay; X: only the path itself stays, what is inside may
  // go; any other letter: a line of its own looks after the path, which stays whole.
  char type = 'x';
  // A part of the pattern could not be expanded soundly and stands for anything, separators
  // included, so that the pattern matches at least everything it could have meant.
  bool spans_folders = false;
};

// Where the exclusions come from; a test points it at a fixture.
struct TempExclusionSource {
  std::vector<std::string> folders; // configuration folders, the one that wins a name first
  std::string boot_id;              // 32 lowercase hex digits; "" when unknown
  std::string machine_id;           // likewise
};

// Linux: the tmpfiles.d folders (/etc, /run, /usr/local/lib, /usr/lib) and this boot's and
// this machine's ids. Windows has no such configuration: no folders.
TempExclusionSource system_temp_exclusion_source();

// Every exclusion the configuration in `source` names; unreadable files add nothing.
std::vector<TempExclusion> read_temp_exclusions(const TempExclusionSource& source);

enum class TempKeep {
  No,
  Itself,       // the entry stays; what is inside it is judged on its own
  WithContents, // the entry stays with everything below it
};

// What the exclusions say about an entry inside a cleaned folder, from its own path (the
// callers have looked at its ancestors already).
TempKeep temp_exclusion_for(const std::vector<TempExclusion>& exclusions, std::string_view path);

// Whether an x line keeps a whole folder that is to be cleaned: the folder or one of its
// ancestors. Only x counts here: the lines that create the temp folders name them too.
bool temp_folder_excluded(const std::vector<TempExclusion>& exclusions, std::string_view folder);

// One look at an entry without following a link, with what the age rule needs.
struct TempEntry {
  enum class Kind { Missing, Folder, Other, InUse }; // InUse: sockets, pipes, devices
  Kind kind = Kind::Missing;
  std::uint32_t uid = 0;
  std::uint64_t device = 0;
  bool mount_root = false; // the root of a mount, even a bind mount of the same file system
  // Whole seconds since 1970.
  std::int64_t modified = 0;
  std::int64_t changed = 0; // status change; the modification time where there is none
  std::int64_t accessed = 0;
  bool locked = false; // a folder some program holds a lock on (asked only with check_lock)
};

TempEntry look_at_temp_entry(const std::string& path, bool check_lock);

} // namespace cindral::platform
