// get_installed_apps: the installed programs as the system lists them, each with its last use and
// caches.
#include "commands.hpp"
#include "commands/app_usage.hpp"
#include "core/utf8_text.hpp"

#include <algorithm>

namespace cindral::cmd {
namespace {

constexpr std::uint64_t kBytesPerKib = 1024;

bool all_digits_name(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The recorded YYYYMMDD becomes YYYY-MM-DD; any other text stays as written, trimmed.
std::string shown_date(std::string_view recorded) {
  const std::string_view date = core::trim_blanks(recorded);
  if (date.size() != 8 || !all_digits_name(date)) {
    return std::string(date);
  }
  std::string out(date.substr(0, 4));
  out.append("-").append(date.substr(4, 2)).append("-").append(date.substr(6, 2));
  return out;
}

core::AppInfo app_info(const core::InstalledProgram& program, const Env& env) {
  core::AppInfo app;
  app.name = program.name;
  // A declared size beyond 2^54 KiB cannot be meant; saturate rather than wrap to a small number.
  app.size =
      program.size_kib > UINT64_MAX / kBytesPerKib ? UINT64_MAX : program.size_kib * kBytesPerKib;
  app.location = program.location;
  AppUsage usage = discover_usage(app.name, app.location, env, program.use);
  app.publisher = program.publisher;
  app.install_date = shown_date(program.install_date);
  app.uninstall_string = program.uninstall;
  app.quiet_uninstall_string = program.quiet_uninstall;
  app.last_used = std::move(usage.last_used);
  app.days_since_used = usage.days_since_used;
  app.last_used_source = std::move(usage.last_used_source);
  app.cache_size = usage.cache_size;
  app.cache_paths = std::move(usage.cache_paths);
  return app;
}

} // namespace

Result<std::vector<core::AppInfo>> get_installed_apps(const Env& env) {
  auto programs = env.system.installed_programs();
  if (!programs) {
    return programs.error();
  }
  std::vector<core::AppInfo> apps;
  apps.reserve(programs.value().size());
  for (const auto& program : programs.value()) {
    apps.push_back(app_info(program, env));
  }
  return apps;
}

} // namespace cindral::cmd
