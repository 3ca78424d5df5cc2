// The dispatcher's table. Arguments are decoded in table order; the first failing one answers.
#include "dispatch.hpp"

#include "commands.hpp"
#include "core/json_args.hpp"
#include "core/json_out.hpp"

#include <array>
#include <exception>

namespace cindral::cmd {
namespace {

using core::ArgSource;
using Answer = core::Result<std::string>;

template <class T> Answer serialise(const Result<T>& result) {
  if (!result) {
    return result.error();
  }
  return core::to_json_text(result.value());
}

template <auto Body> Answer no_args(const ArgSource& /*unused*/, const Env& env) {
  return serialise(Body(env));
}

Answer run_scan_categories(const ArgSource& src, const Env& env) {
  auto letter = core::arg_string(src, "driveLetter");
  if (!letter) {
    return letter.error();
  }
  return serialise(scan_categories({std::move(letter).value()}, env));
}

Answer run_find_large_files(const ArgSource& src, const Env& env) {
  auto dir = core::arg_string(src, "dirPath");
  if (!dir) {
    return dir.error();
  }
  auto min_mb = core::arg_u64(src, "minSizeMb");
  if (!min_mb) {
    return min_mb.error();
  }
  return serialise(find_large_files({std::move(dir).value(), min_mb.value()}, env));
}

Answer run_find_old_downloads(const ArgSource& src, const Env& env) {
  auto days = core::arg_u64(src, "daysOld");
  if (!days) {
    return days.error();
  }
  return serialise(find_old_downloads({days.value()}, env));
}

Answer run_find_duplicates(const ArgSource& src, const Env& env) {
  auto dir = core::arg_string(src, "dirPath");
  if (!dir) {
    return dir.error();
  }
  return serialise(find_duplicates({std::move(dir).value()}, env));
}

Answer run_uninstall_app(const ArgSource& src, const Env& env) {
  auto text = core::arg_string(src, "uninstallString");
  if (!text) {
    return text.error();
  }
  auto quiet = core::arg_bool(src, "quiet");
  if (!quiet) {
    return quiet.error();
  }
  return serialise(uninstall_app({std::move(text).value(), quiet.value()}, env));
}

Answer run_clean_app_cache(const ArgSource& src, const Env& env) {
  auto paths = core::arg_strings(src, "paths");
  if (!paths) {
    return paths.error();
  }
  return serialise(clean_app_cache({std::move(paths).value()}, env));
}

Answer run_delete_items(const ArgSource& src, const Env& env) {
  auto items = core::arg_delete_items(src, "items");
  if (!items) {
    return items.error();
  }
  return serialise(delete_items({std::move(items).value()}, env));
}

Answer run_open_in_explorer(const ArgSource& src, const Env& env) {
  auto path = core::arg_string(src, "path");
  if (!path) {
    return path.error();
  }
  return serialise(open_in_explorer({std::move(path).value()}, env));
}

struct Command {
  std::string_view name;
  Answer (*run)(const ArgSource&, const Env&);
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
    Command{"clean_temp_files", no_args<clean_temp_files>},
    Command{"get_recycle_bin_size", no_args<get_recycle_bin_size>},
    Command{"empty_recycle_bin", no_args<empty_recycle_bin>},
};

core::Error internal_error(std::string_view command, std::string_view what) {
  std::string text = "command ";
  text.append(command).append(" failed: ").append(what);
  return core::fail(std::move(text));
}

Answer run_guarded(const Command& command, const nlohmann::json& payload, const Env& env) {
  try {
    return command.run(ArgSource{command.name, payload}, env);
  } catch (const std::exception& e) {
    return internal_error(command.name, e.what());
  } catch (...) {
    return internal_error(command.name, "unknown error");
  }
}

} // namespace

std::optional<core::Result<std::string>> dispatch(std::string_view name,
                                                  const nlohmann::json& payload, const Env& env) {
  for (const auto& command : kCommands) {
    if (command.name == name) {
      return run_guarded(command, payload, env);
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
