// The dispatcher's table. Arguments are decoded in table order; the first failing one answers.
#include "dispatch.hpp"

#include "commands.hpp"
#include "core/json_args.hpp"
#include "core/json_out.hpp"
#include "core/settings.hpp"

#include <array>
#include <cstdint>
#include <exception>

namespace cindral::cmd {
namespace {

using core::ArgSource;
using Answer = core::Result<std::string>;

// One invocation: its arguments, its environment and, in the window, the run's record of what
// the backend reported, which every successful reporting command adds to, and its long jobs.
struct Call {
  ArgSource src;
  const Env& env;
  ReportedItems* reported;
  Jobs* jobs;
};

template <class T> Answer serialise(const Call& call, const Result<T>& result) {
  if (!result) {
    return result.error();
  }
  if constexpr (requires(ReportedItems & items, const T& value) { items.record(value); }) {
    if (call.reported != nullptr) {
      call.reported->record(result.value());
    }
  }
  return core::to_json_text(result.value());
}

// Integer arguments stop at what the page writes exactly (json_args.hpp); those multiplied into
// bytes or seconds stop sooner, where the product would leave 64 bits and wrap round to a small
// threshold that lists everything.
constexpr std::uint64_t kMaxMinSizeMb = UINT64_MAX >> 20U; // bytes of a MiB, the larger megabyte
constexpr std::uint64_t kMaxDaysOld = UINT64_MAX / 86400;  // seconds of a day

template <auto Body> Answer no_args(const Call& call) {
  return serialise(call, Body(call.env));
}

Answer run_scan_categories(const Call& call) {
  auto letter = core::arg_string(call.src, "driveLetter");
  if (!letter) {
    return letter.error();
  }
  return serialise(call, scan_categories({std::move(letter).value()}, call.env));
}

Answer run_find_large_files(const Call& call) {
  auto dir = core::arg_string(call.src, "dirPath");
  if (!dir) {
    return dir.error();
  }
  auto min_mb = core::arg_u64_in(call.src, "minSizeMb", 0, kMaxMinSizeMb);
  if (!min_mb) {
    return min_mb.error();
  }
  return serialise(call, find_large_files({std::move(dir).value(), min_mb.value()}, call.env));
}

Answer run_find_old_downloads(const Call& call) {
  auto days = core::arg_u64_in(call.src, "daysOld", 0, kMaxDaysOld);
  if (!days) {
    return days.error();
  }
  return serialise(call, find_old_downloads({days.value()}, call.env));
}

Answer run_find_duplicates(const Call& call) {
  auto dir = core::arg_string(call.src, "dirPath");
  if (!dir) {
    return dir.error();
  }
  return serialise(call, find_duplicates({std::move(dir).value()}, call.env));
}

Answer run_uninstall_app(const Call& call) {
  auto text = core::arg_string(call.src, "uninstallString");
  if (!text) {
    return text.error();
  }
  auto quiet = core::arg_bool(call.src, "quiet");
  if (!quiet) {
    return quiet.error();
  }
  return serialise(call, uninstall_app({std::move(text).value(), quiet.value()}, call.env));
}

Answer run_clean_app_cache(const Call& call) {
  auto paths = core::arg_strings(call.src, "paths");
  if (!paths) {
    return paths.error();
  }
  return serialise(call, clean_app_cache({std::move(paths).value()}, call.env));
}

Answer run_delete_items(const Call& call) {
  auto items = core::arg_delete_items(call.src, "items");
  if (!items) {
    return items.error();
  }
  return serialise(call, delete_items({std::move(items).value()}, call.env));
}

Answer run_open_in_explorer(const Call& call) {
  auto path = core::arg_string(call.src, "path");
  if (!path) {
    return path.error();
  }
  return serialise(call, open_in_explorer({std::move(path).value()}, call.env));
}

// The plan a permanent removal runs. The window must name the plan it previewed; a terminal's
// user may leave it out to preview and run in one go.
Result<RunPlanArgs> run_plan_args(const Call& call) {
  const bool named = call.src.payload.is_object() && call.src.payload.contains("planId");
  if (call.reported == nullptr && !named) {
    return RunPlanArgs{};
  }
  auto id = core::arg_u64(call.src, "planId");
  if (!id) {
    return id.error();
  }
  return RunPlanArgs{id.value()};
}

template <auto Body> Answer preview(const Call& call) {
  return serialise(call, Body(call.env, call.reported));
}

template <auto Body> Answer run_plan(const Call& call) {
  auto args = run_plan_args(call);
  if (!args) {
    return args.error();
  }
  return serialise(call, Body(args.value(), call.env, call.reported));
}

// The long jobs belong to the window's run; a process that answers one command has none.
// `terminal` names the CLI command that does the same work.
core::Error only_in_window(const Call& call, std::string_view terminal = "explore") {
  std::string text(call.src.command);
  text.append(" runs only in the window; from a terminal, use `cindral-cli ")
      .append(terminal)
      .append(" DIR`");
  return core::fail(std::move(text));
}

Answer run_start_explore(const Call& call) {
  if (call.jobs == nullptr) {
    return only_in_window(call);
  }
  auto root = core::arg_string(call.src, "rootPath");
  if (!root) {
    return root.error();
  }
  return serialise(call, start_explore({std::move(root).value()}, call.jobs->explore, call.env));
}

Answer run_stop_explore(const Call& call) {
  if (call.jobs == nullptr) {
    return only_in_window(call);
  }
  return serialise(call, stop_explore(call.jobs->explore));
}

Answer run_get_explore_status(const Call& call) {
  if (call.jobs == nullptr) {
    return only_in_window(call);
  }
  return serialise(call, get_explore_status(call.jobs->explore));
}

constexpr std::array<std::string_view, 2> kSizeModes = {"apparent", "disk"};

Result<ListExploreFolderArgs> list_args(const ArgSource& src) {
  ListExploreFolderArgs args;
  auto path = core::arg_string(src, "path");
  if (!path) {
    return path.error();
  }
  args.path = std::move(path).value();
  auto mode = core::arg_choice(src, "sizeMode", kSizeModes);
  if (!mode) {
    return mode.error();
  }
  args.size_mode = mode.value() == 0 ? SizeMode::apparent : SizeMode::disk;
  auto offset = core::arg_u64(src, "offset");
  if (!offset) {
    return offset.error();
  }
  args.offset = offset.value();
  auto limit = core::arg_u64(src, "limit");
  if (!limit) {
    return limit.error();
  }
  args.limit = limit.value();
  auto depth = core::arg_u64_in(src, "depth", 1, 2);
  if (!depth) {
    return depth.error();
  }
  args.depth = depth.value();
  return args;
}

Answer run_list_explore_folder(const Call& call) {
  if (call.jobs == nullptr) {
    return only_in_window(call);
  }
  auto args = list_args(call.src);
  if (!args) {
    return args.error();
  }
  return serialise(call, list_explore_folder(args.value(), call.jobs->explore));
}

Answer run_trash_explore_item(const Call& call) {
  if (call.jobs == nullptr) {
    return only_in_window(call);
  }
  auto path = core::arg_string(call.src, "path");
  if (!path) {
    return path.error();
  }
  return serialise(call,
                   trash_explore_item({std::move(path).value()}, call.jobs->explore, call.env));
}

Answer run_start_duplicates(const Call& call) {
  if (call.jobs == nullptr) {
    return only_in_window(call, "duplicates");
  }
  auto root = core::arg_string(call.src, "rootPath");
  if (!root) {
    return root.error();
  }
  auto min_size = core::arg_u64_in(call.src, "minSize", 1, UINT64_MAX);
  if (!min_size) {
    return min_size.error();
  }
  return serialise(call, start_duplicates({std::move(root).value(), min_size.value()},
                                          call.jobs->duplicates, call.env));
}

Answer run_stop_duplicates(const Call& call) {
  if (call.jobs == nullptr) {
    return only_in_window(call, "duplicates");
  }
  return serialise(call, stop_duplicates(call.jobs->duplicates));
}

Answer run_get_duplicates_status(const Call& call) {
  if (call.jobs == nullptr) {
    return only_in_window(call, "duplicates");
  }
  return serialise(call, get_duplicates_status(call.jobs->duplicates));
}

Answer run_list_verified_duplicates(const Call& call) {
  if (call.jobs == nullptr) {
    return only_in_window(call, "duplicates");
  }
  return serialise(call, list_verified_duplicates(call.jobs->duplicates));
}

Answer run_trash_verified_duplicates(const Call& call) {
  if (call.jobs == nullptr) {
    return only_in_window(call, "duplicates");
  }
  auto paths = core::arg_strings(call.src, "paths");
  if (!paths) {
    return paths.error();
  }
  return serialise(
      call, trash_verified_duplicates({std::move(paths).value()}, call.jobs->duplicates, call.env));
}

// Every field is required: a page that sends part of the settings would otherwise reset the rest.
Result<core::Settings> settings_args(const ArgSource& src) {
  core::Settings settings;
  auto min_mb = core::arg_u64_in(src, "largeFileMinMb", 1, core::kMaxLargeFileMinMb);
  if (!min_mb) {
    return min_mb.error();
  }
  settings.large_file_min_mb = min_mb.value();
  auto days = core::arg_u64_in(src, "oldDownloadDays", 1, core::kMaxOldDownloadDays);
  if (!days) {
    return days.error();
  }
  settings.old_download_days = days.value();
  auto root = core::arg_string(src, "exploreRoot");
  if (!root) {
    return root.error();
  }
  settings.explore_root = std::move(root).value();
  auto mode = core::arg_choice(src, "sizeMode", core::kSettingsSizeModes);
  if (!mode) {
    return mode.error();
  }
  settings.size_mode = core::kSettingsSizeModes.at(mode.value());
  auto folders = core::arg_strings(src, "excludedFolders");
  if (!folders) {
    return folders.error();
  }
  settings.excluded_folders = std::move(folders).value();
  return settings;
}

Answer run_set_settings(const Call& call) {
  auto settings = settings_args(call.src);
  if (!settings) {
    return settings.error();
  }
  return serialise(call, set_settings({std::move(settings).value()}, call.env));
}

Answer run_exclude_folder(const Call& call) {
  auto path = core::arg_string(call.src, "path");
  if (!path) {
    return path.error();
  }
  return serialise(call, exclude_folder({std::move(path).value()}, call.env));
}

Answer run_include_folder(const Call& call) {
  auto path = core::arg_string(call.src, "path");
  if (!path) {
    return path.error();
  }
  return serialise(call, include_folder({std::move(path).value()}, call.env));
}

struct Command {
  std::string_view name;
  Answer (*run)(const Call&);
};

constexpr std::array kCommands = {
    Command{"get_system_info", no_args<get_system_info>},
    Command{"get_drives", no_args<get_drives>},
    Command{"scan_categories", run_scan_categories},
    Command{"find_large_files", run_find_large_files},
    Command{"find_old_downloads", run_find_old_downloads},
    Command{"find_duplicates", run_find_duplicates},
    Command{"get_installed_apps", no_args<get_installed_apps>},
    Command{"uninstall_app", run_uninstall_app},
    Command{"clean_app_cache", run_clean_app_cache},
    Command{"delete_items", run_delete_items},
    Command{"open_in_explorer", run_open_in_explorer},
    Command{"get_temp_info", no_args<get_temp_info>},
    Command{"clean_temp_files", run_plan<clean_temp_files>},
    Command{"get_recycle_bin_size", no_args<get_recycle_bin_size>},
    Command{"empty_recycle_bin", run_plan<empty_recycle_bin>},
    Command{"start_explore", run_start_explore},
    Command{"stop_explore", run_stop_explore},
    Command{"get_explore_status", run_get_explore_status},
    Command{"list_explore_folder", run_list_explore_folder},
    Command{"trash_explore_item", run_trash_explore_item},
    Command{"start_duplicates", run_start_duplicates},
    Command{"stop_duplicates", run_stop_duplicates},
    Command{"get_duplicates_status", run_get_duplicates_status},
    Command{"list_verified_duplicates", run_list_verified_duplicates},
    Command{"trash_verified_duplicates", run_trash_verified_duplicates},
    Command{"get_settings", no_args<get_settings>},
    Command{"set_settings", run_set_settings},
    Command{"exclude_folder", run_exclude_folder},
    Command{"include_folder", run_include_folder},
    Command{"preview_clean_temp", preview<preview_clean_temp>},
    Command{"preview_empty_trash", preview<preview_empty_trash>},
};

core::Error internal_error(std::string_view command, std::string_view what) {
  std::string text = "command ";
  text.append(command).append(" failed: ").append(what);
  return core::fail(std::move(text));
}

Answer run_guarded(const Command& command, const nlohmann::json& payload, const Env& env,
                   ReportedItems* reported, Jobs* jobs) {
  try {
    if (reported == nullptr) {
      return command.run(Call{ArgSource{command.name, payload}, env, nullptr, jobs});
    }
    Env checked = env;
    checked.check_reported = reported->check();
    return command.run(Call{ArgSource{command.name, payload}, checked, reported, jobs});
  } catch (const std::exception& e) {
    return internal_error(command.name, e.what());
  } catch (...) {
    return internal_error(command.name, "unknown error");
  }
}

} // namespace

std::optional<core::Result<std::string>> dispatch(std::string_view name,
                                                  const nlohmann::json& payload, const Env& env,
                                                  ReportedItems* reported, Jobs* jobs) {
  for (const auto& command : kCommands) {
    if (command.name == name) {
      return run_guarded(command, payload, env, reported, jobs);
    }
  }
  return std::nullopt;
}

std::string not_found_text(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not found");
  return text;
}

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  names.reserve(kCommands.size());
  for (const auto& command : kCommands) {
    names.push_back(command.name);
  }
  return names;
}

} // namespace cindral::cmd
