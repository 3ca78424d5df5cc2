// get_settings, set_settings, exclude_folder and include_folder: the settings file read and
// replaced through the platform's store, which also makes the new excluded folders the ones the
// next command's environment carries.
#include "core/settings.hpp"

#include "commands.hpp"
#include "core/os_error.hpp"
#include "platform/settings_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace cindral::cmd {
namespace {

// The file's keys as the page names them in its arguments.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kArgKeys = {{
    {"large_file_min_mb", "largeFileMinMb"},
    {"old_download_days", "oldDownloadDays"},
    {"explore_root", "exploreRoot"},
    {"size_mode", "sizeMode"},
    {"excluded_folders", "excludedFolders"},
}};

// A refusal of the settings' rules in the shape of the argument decoders' errors.
core::Error argument_error(std::string_view command, const core::Error& error) {
  for (const auto& [file_key, arg_key] : kArgKeys) {
    const std::string prefix = std::string(file_key) + ": ";
    if (error.text.rfind(prefix, 0) == 0) {
      return core::fail("invalid args `" + std::string(arg_key) + "` for command `" +
                        std::string(command) + "`: " + error.text.substr(prefix.size()));
    }
  }
  return error;
}

Result<core::Settings> saved(const core::Settings& next, const Env& env) {
  auto stored = platform::save_settings(env.settings_file, next);
  if (!stored) {
    return stored.error();
  }
  return stored.value().settings;
}

Result<std::string> existing_folder(const std::string& path) {
  auto normal = core::normalised_folder(path);
  if (!normal) {
    return core::fail("Cannot exclude this folder: " + normal.error().text);
  }
  if (normal.value() == "/") {
    return core::fail("Cannot exclude /: the root folder cannot be excluded: nothing would be "
                      "left to scan");
  }
  std::error_code error;
  const auto status = std::filesystem::status(normal.value(), error);
  if (error || status.type() == std::filesystem::file_type::not_found) {
    return core::fail("Cannot exclude " + normal.value() + ": " +
                      core::os_error_reason(error ? error.value() : ENOENT));
  }
  if (status.type() != std::filesystem::file_type::directory) {
    return core::fail("Cannot exclude " + normal.value() + ": it is not a folder");
  }
  return normal;
}

} // namespace

Result<core::Settings> get_settings(const Env& env) {
  auto current = platform::current_settings(env.settings_file).settings;
  current.notice = platform::take_settings_notice();
  return current;
}

Result<core::Settings> set_settings(const SetSettingsArgs& args, const Env& env) {
  auto next = core::normalised(args);
  if (!next) {
    return argument_error("set_settings", next.error());
  }
  return saved(next.value(), env);
}

Result<core::Settings> exclude_folder(const ExcludeFolderArgs& args, const Env& env) {
  auto folder = existing_folder(args.path);
  if (!folder) {
    return folder.error();
  }
  auto next = platform::current_settings(env.settings_file).settings;
  auto& folders = next.excluded_folders;
  if (std::find(folders.begin(), folders.end(), folder.value()) != folders.end()) {
    return next;
  }
  if (folders.size() >= core::kMaxExcludedFolders) {
    return core::fail("Cannot exclude " + folder.value() + ": there are already " +
                      std::to_string(core::kMaxExcludedFolders) + " excluded folders");
  }
  folders.push_back(std::move(folder).value());
  return saved(next, env);
}

// A folder that is not excluded is no error: the page may ask twice, and what it asked for holds.
Result<core::Settings> include_folder(const IncludeFolderArgs& args, const Env& env) {
  auto folder = core::normalised_folder(args.path);
  if (!folder) {
    return core::fail("Cannot include this folder again: " + folder.error().text);
  }
  auto next = platform::current_settings(env.settings_file).settings;
  auto& folders = next.excluded_folders;
  const auto at = std::find(folders.begin(), folders.end(), folder.value());
  if (at == folders.end()) {
    return next;
  }
  folders.erase(at);
  return saved(next, env);
}

} // namespace cindral::cmd
