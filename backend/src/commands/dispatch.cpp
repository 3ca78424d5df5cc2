// The dispatcher's table: one row per command, its name and its body. The rest follows from the
// body's parameters: its argument record is decoded as the record describes it (the first failing
// argument answers), the environment, the window's record and its long jobs are passed as asked,
// and the record it answers is written as JSON (json_out.hpp).
#include "dispatch.hpp"

#include "commands.hpp"
#include "core/json_args.hpp"
#include "core/json_out.hpp"

#include <array>
#include <exception>
#include <memory>
#include <type_traits>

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

template <class P> using Bare = std::remove_cvref_t<P>;

template <class P>
concept ArgumentRecord = requires {
  Bare<P>::arguments();
};

template <class P>
concept LongJobParam =
    std::is_same_v<Bare<P>, ExploreJob> || std::is_same_v<Bare<P>, DuplicatesJob>;

// What a body's parameter of type P is given, other than its argument record.
template <class P> decltype(auto) given(const Call& call) {
  if constexpr (std::is_same_v<Bare<P>, Env>) {
    return (call.env);
  } else if constexpr (std::is_same_v<Bare<P>, ReportedItems*>) {
    return call.reported;
  } else if constexpr (std::is_same_v<Bare<P>, Jobs*>) {
    return call.jobs; // none in the terminal
  } else if constexpr (std::is_same_v<Bare<P>, std::shared_ptr<HistoryNotes>>) {
    return call.jobs != nullptr ? call.jobs->history : std::shared_ptr<HistoryNotes>();
  } else if constexpr (std::is_same_v<Bare<P>, ExploreJob>) {
    return (call.jobs->explore);
  } else {
    static_assert(std::is_same_v<Bare<P>, DuplicatesJob>, "a parameter the table cannot give");
    return (call.jobs->duplicates);
  }
}

// The long jobs belong to the window's run; a process that answers one command has none. The
// text names the CLI command that does the same work.
template <class P> constexpr std::string_view terminal_of() {
  if constexpr (LongJobParam<P>) {
    return Bare<P>::kTerminal;
  } else {
    return {};
  }
}

template <class... Ps> std::string_view terminal_command() {
  std::string_view name;
  static_cast<void>(((name = terminal_of<Ps>()).empty() && ...)); // the first job's
  return name;
}

core::Error only_in_window(const Call& call, std::string_view terminal) {
  std::string text(call.src.command);
  text.append(" runs only in the window; from a terminal, use `cindral-cli ")
      .append(terminal)
      .append(" DIR`");
  return core::fail(std::move(text));
}

template <class T, class First, class... Rest>
Answer invoke(const Call& call, Result<T> (*body)(First, Rest...)) {
  if constexpr ((LongJobParam<First> || ... || LongJobParam<Rest>)) {
    if (call.jobs == nullptr) {
      return only_in_window(call, terminal_command<First, Rest...>());
    }
  }
  if constexpr (ArgumentRecord<First>) {
    auto args = core::decode_args<Bare<First>>(call.src);
    if (!args) {
      return args.error();
    }
    return serialise(call, body(args.value(), given<Rest>(call)...));
  } else {
    return serialise(call, body(given<First>(call), given<Rest>(call)...));
  }
}

template <auto Body> Answer run(const Call& call) {
  return invoke(call, Body);
}

struct Command {
  std::string_view name;
  Answer (*run)(const Call&);
};

constexpr std::array kCommands = {
    Command{"get_system_info", run<get_system_info>},
    Command{"get_drives", run<get_drives>},
    Command{"scan_categories", run<scan_categories>},
    Command{"find_large_files", run<find_large_files>},
    Command{"find_old_downloads", run<find_old_downloads>},
    Command{"find_duplicates", run<find_duplicates>},
    Command{"get_installed_apps", run<get_installed_apps>},
    Command{"uninstall_app", run<uninstall_app>},
    Command{"clean_app_cache", run<clean_app_cache>},
    Command{"delete_items", run<delete_items>},
    Command{"open_in_explorer", run<open_in_explorer>},
    Command{"get_temp_info", run<get_temp_info>},
    Command{"clean_temp_files", run<clean_temp_files>},
    Command{"get_recycle_bin_size", run<get_recycle_bin_size>},
    Command{"empty_recycle_bin", run<empty_recycle_bin>},
    Command{"start_explore", run<start_explore>},
    Command{"stop_explore", run<stop_job<ExploreWork>>},
    Command{"get_explore_status", run<job_status<ExploreWork>>},
    Command{"list_explore_folder", run<list_explore_folder>},
    Command{"trash_explore_item", run<trash_explore_item>},
    Command{"start_duplicates", run<start_duplicates>},
    Command{"stop_duplicates", run<stop_job<DuplicatesWork>>},
    Command{"get_duplicates_status", run<job_status<DuplicatesWork>>},
    Command{"list_verified_duplicates", run<list_verified_duplicates>},
    Command{"trash_verified_duplicates", run<trash_verified_duplicates>},
    Command{"get_settings", run<get_settings>},
    Command{"set_settings", run<set_settings>},
    Command{"exclude_folder", run<exclude_folder>},
    Command{"include_folder", run<include_folder>},
    Command{"preview_clean_temp", run<preview_clean_temp>},
    Command{"preview_empty_trash", run<preview_empty_trash>},
    Command{"list_snapshots", run<list_snapshots>},
    Command{"get_changes", run<get_changes>},
    Command{"get_growth_summary", run<get_growth_summary>},
    Command{"get_drive_trend", run<get_drive_trend>},
    Command{"forget_history", run<forget_history>},
    Command{"get_history_notice", run<get_history_notice>},
    Command{"open_scan_file", run<open_scan_file>},
};

core::Error internal_error(std::string_view command, std::string_view what) {
  std::string text = "command ";
  text.append(command).append(" failed: ").append(what);
  return core::fail(std::move(text));
}

Answer run_guarded(const Command& command, const nlohmann::json& payload, const Env& env,
                   ReportedItems* reported, Jobs* jobs) {
  try {
    const ArgSource src{command.name, payload, reported != nullptr};
    if (reported == nullptr) {
      return command.run(Call{src, env, nullptr, jobs});
    }
    Env checked = env;
    checked.check_reported = reported->check();
    return command.run(Call{src, checked, reported, jobs});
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
