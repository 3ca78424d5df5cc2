// The user's settings on disk: where the file lives, reading it with defaults, replacing it
// atomically; and the settings this process works with, read once and taken again only when the
// file changed or this process saved new ones.
#pragma once

#include "core/excluded_folders.hpp"
#include "core/places.hpp"
#include "core/records.hpp"
#include "core/result.hpp"

#include <memory>
#include <string>

namespace cindral::platform {

// <configuration folder>/cindral/settings.json (Linux: $XDG_CONFIG_HOME, or ~/.config when it
// is unset or not absolute); "" when there is no configuration folder.
std::string settings_file_path(const core::Places& places);

struct SettingsRead {
  core::Settings settings; // the defaults unless the file held valid settings
  std::string notice;      // "" unless the file was damaged or could not be read
};

// Never fails. A missing file gives the defaults silently. A damaged one (not JSON, wrong types,
// values out of range, too large, not a regular file) is renamed to settings.json.bak, replacing
// an older one, and gives the defaults with a notice; one that cannot be read stays where it is
// and gives the defaults with a notice.
SettingsRead read_settings_file(const std::string& path);

// Replaces the file with `settings` so that a reader sees the old file or the new one whole,
// even after a crash: the missing folders are made (mode 0700), the text goes to a new file of
// mode 0600 beside it, is flushed to the disk and renamed over the old name, and the folder is
// flushed. A link at the file's name is replaced, never followed. On failure the old file is
// left as it was and the error says why.
core::Status write_settings_file(const std::string& path, const core::Settings& settings);

struct CurrentSettings {
  core::Settings settings;
  std::shared_ptr<const core::ExcludedFolders> excluded; // never null
};

// The settings at `path` as this process knows them: read the first time, and again whenever
// the file changed since. Safe to call from any thread.
CurrentSettings current_settings(const std::string& path);

// Normalises `settings`, writes them and makes them current; the error of either, with nothing
// written on a refusal.
core::Result<CurrentSettings> save_settings(const std::string& path,
                                            const core::Settings& settings);

// The notice of the last damaged or unreadable settings file met, once; "" afterwards.
std::string take_settings_notice();

} // namespace cindral::platform
