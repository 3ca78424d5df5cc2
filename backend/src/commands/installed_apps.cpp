// get_installed_apps: the installed programs read from the inventory script's output, each with
// its last use and caches. Elements without a text name or a positive whole size are skipped;
// the script's order is kept.
#include "commands.hpp"
#include "commands/app_usage.hpp"
#include "commands/script_output.hpp"
#include "platform/scripts.hpp"

#include <algorithm>

namespace cindral::cmd {
namespace {

constexpr std::uint64_t kBytesPerKib = 1024;

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The registry's YYYYMMDD becomes YYYY-MM-DD; any other text stays as written, trimmed.
std::string install_date(const Json& element) {
  const std::string text = member_text(element, "InstallDate");
  const std::string_view date = trim_blanks(text);
  if (date.size() != 8 || !all_digits(date)) {
    return std::string(date);
  }
  std::string out(date.substr(0, 4));
  out.append("-").append(date.substr(4, 2)).append("-").append(date.substr(6, 2));
  return out;
}

std::optional<core::AppInfo> app_from(const Json& element, const Env& env) {
  const std::string* name = member_string(element, "DisplayName");
  const auto kib = member_whole(element, "EstimatedSize");
  if (name == nullptr || !kib || *kib == 0) {
    return std::nullopt;
  }
  core::AppInfo app;
  app.name = *name;
  // A declared size beyond 2^54 KiB cannot be meant; saturate rather than wrap to a small number.
  app.size = *kib > UINT64_MAX / kBytesPerKib ? UINT64_MAX : *kib * kBytesPerKib;
  app.location = member_text(element, "InstallLocation");
  AppUsage usage = discover_usage(app.name, app.location, env);
  app.publisher = member_text(element, "Publisher");
  app.install_date = install_date(element);
  app.uninstall_string = member_text(element, "UninstallString");
  app.quiet_uninstall_string = member_text(element, "QuietUninstallString");
  app.last_used = std::move(usage.last_used);
  app.days_since_used = usage.days_since_used;
  app.cache_size = usage.cache_size;
  app.cache_paths = std::move(usage.cache_paths);
  return app;
}

} // namespace

Result<std::vector<core::AppInfo>> get_installed_apps(const Env& env) {
  auto output = env.run_script(platform::scripts::kInstalledApps);
  if (!output) {
    return output.error();
  }
  auto value = read_script_json(output.value());
  if (!value) {
    return value.error();
  }
  std::vector<core::AppInfo> apps;
  for (const Json* element : as_list(value.value())) {
    if (auto app = app_from(*element, env)) {
      apps.push_back(std::move(*app));
    }
  }
  return apps;
}

} // namespace cindral::cmd
