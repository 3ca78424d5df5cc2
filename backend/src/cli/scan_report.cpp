// Stages of the scan and how each one's answer is summarised for a reader.
#include "cli/scan_report.hpp"

#include "cli/human_size.hpp"
#include "commands/dispatch.hpp"
#include "platform/platform.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace cindral::cli {
namespace {

using Json = nlohmann::json;

std::uint64_t u64(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::string text(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

void summarise_system(std::ostream& out, const Json& v) {
  out << "  host " << text(v, "hostname") << ", " << text(v, "os_version") << ", "
      << u64(v, "cpu_count") << " CPUs, memory " << human_size(u64(v, "used_memory")) << " of "
      << human_size(u64(v, "total_memory")) << " used, home " << text(v, "home_dir") << "\n";
}

void summarise_drives(std::ostream& out, const Json& v) {
  for (const auto& d : v) {
    out << "  " << text(d, "letter") << " [" << text(d, "fs_type") << "] "
        << human_size(u64(d, "free")) << " free of " << human_size(u64(d, "total")) << "\n";
  }
}

void summarise_categories(std::ostream& out, const Json& v) {
  for (const auto& c : v) {
    out << "  " << text(c, "icon") << " " << text(c, "name") << ": " << human_size(u64(c, "size"))
        << " in " << u64(c, "items") << " files\n";
  }
}

void summarise_files(std::ostream& out, const Json& v) {
  std::uint64_t total = 0;
  for (const auto& f : v) {
    total += u64(f, "size");
  }
  out << "  " << v.size() << " items, " << human_size(total) << "\n";
  for (std::size_t i = 0; i < v.size() && i < 5; ++i) {
    out << "    " << human_size(u64(v[i], "size")) << "  " << text(v[i], "path") << "\n";
  }
}

void summarise_duplicates(std::ostream& out, const Json& v) {
  std::uint64_t wasted = 0;
  for (const auto& g : v) {
    wasted += u64(g, "wasted_space");
  }
  out << "  " << v.size() << " groups of same-size files, " << human_size(wasted)
      << " in extra copies\n";
}

void summarise_temp(std::ostream& out, const Json& v) {
  out << "  " << human_size(u64(v, "total_size")) << " in " << u64(v, "total_files") << " files\n";
}

void summarise_trash(std::ostream& out, const Json& v) {
  out << "  " << u64(v, "count") << " items, " << human_size(u64(v, "size")) << "\n";
}

void summarise_apps(std::ostream& out, const Json& v) {
  std::uint64_t cache = 0;
  for (const auto& a : v) {
    cache += u64(a, "cache_size");
  }
  out << "  " << v.size() << " applications, " << human_size(cache) << " in caches\n";
}

struct Stage {
  const char* title;
  const char* command;
  std::function<Json(const Json& system, const Json& drives)> args;
  void (*summarise)(std::ostream&, const Json&);
};

Json no_args(const Json& /*system*/, const Json& /*drives*/) {
  return Json::object();
}

Json home_args(const Json& system, std::uint64_t min_mb, bool with_size) {
  Json args = {{"dirPath", text(system, "home_dir")}};
  if (with_size) {
    args["minSizeMb"] = min_mb;
  }
  return args;
}

Json first_drive(const Json& /*system*/, const Json& drives) {
  std::string letter = "/";
  if (drives.is_array() && !drives.empty()) {
    letter = text(drives[0], "letter");
  }
  return {{"driveLetter", letter}};
}

} // namespace

bool print_scan_report(std::ostream& out) {
  const auto env = platform::make_env();
  const Stage stages[] = {
      {"System", "get_system_info", no_args, summarise_system},
      {"Drives", "get_drives", no_args, summarise_drives},
      {"Categories", "scan_categories", first_drive, summarise_categories},
      {"Large files (50 MB and more)", "find_large_files",
       [](const Json& s, const Json&) { return home_args(s, 50, true); }, summarise_files},
      {"Old downloads (60 days)", "find_old_downloads",
       [](const Json&, const Json&) {
         return Json{{"daysOld", 60}};
       },
       summarise_files},
      {"Temporary files", "get_temp_info", no_args, summarise_temp},
      {"Trash", "get_recycle_bin_size", no_args, summarise_trash},
      {"Duplicates", "find_duplicates",
       [](const Json& s, const Json&) { return home_args(s, 0, false); }, summarise_duplicates},
      {"Applications", "get_installed_apps", no_args, summarise_apps},
  };
  Json system = Json::object();
  Json drives = Json::array();
  bool all_ok = true;
  for (const auto& stage : stages) {
    out << stage.title << "\n";
    auto answer = cmd::dispatch(stage.command, stage.args(system, drives), env);
    if (!answer || !answer->ok()) {
      out << "  failed: " << (answer ? answer->error().text : cmd::not_found_text(stage.command))
          << "\n";
      all_ok = false;
      continue;
    }
    Json value = Json::parse(answer->value(), nullptr, false);
    stage.summarise(out, value);
    if (std::string_view(stage.command) == "get_system_info") {
      system = value;
    } else if (std::string_view(stage.command) == "get_drives") {
      drives = value;
    }
  }
  return all_ok;
}

} // namespace cindral::cli
