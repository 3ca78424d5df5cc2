// The settings the user keeps between runs: their limits, their normal form, and the text of the
// settings file. The file's place and its reading and writing belong to the platform layer.
#pragma once

#include "core/json_out.hpp"
#include "core/records.hpp"
#include "core/result.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::core {

inline constexpr std::uint64_t kSettingsVersion = 1;
inline constexpr std::uint64_t kMaxLargeFileMinMb = 1048576; // 1 TiB
inline constexpr std::uint64_t kMaxOldDownloadDays = 36500;  // a hundred years
inline constexpr std::size_t kMaxExcludedFolders = 256;
inline constexpr std::size_t kMaxSettingsPathBytes = 4096;
// Far above the largest file the limits allow (256 folders of 4096 bytes, escaped); anything
// larger is not a settings file.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{8} << 20U;
inline constexpr std::array<std::string_view, 2> kSettingsSizeModes = {"apparent", "disk"};

// A folder as the settings keep it: absolute, "." and ".." applied, no repeated or trailing
// separator; or why it cannot be kept (empty, relative, not UTF-8, too long, a NUL inside).
Result<std::string> normalised_folder(std::string_view text);

// Every field checked against its limits and the folders normalised: the explore root "" or a
// folder; the excluded folders sorted, each once, never the root folder. The first problem's
// text, naming the file's key ("old_download_days: ...").
Result<Settings> normalised(Settings settings);

// The settings a file's text holds: a JSON object whose known keys have the right types and
// values (a missing key keeps its default, an unknown key is ignored); or why the file is damaged.
Result<Settings> parse_settings(std::string_view text);

// The file's text for `settings` (the notice is never stored), one key per line.
std::string settings_text(const Settings& settings);

// The record the page receives.
OrderedJson to_json(const Settings& v);

} // namespace cindral::core
