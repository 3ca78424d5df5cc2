// Stages of the scan and how each one's answer is summarised for a reader.
#include "cli/scan_report.hpp"

#include "cli/human_size.hpp"
#include "commands/dispatch.hpp"
#include "platform/platform.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// "1 file", "2 files": the count and its noun, singular for one.
std::string count_of(std::uint64_t count, std::string_view noun) {
  std::string text = std::to_string(count) + " " + std::string(noun);
  if (count != 1) {
    text += "s";
  }
  return text;
}

void summarise_system(std::ostream& out, const Json& v) {
  out << "  host " << text(v, "hostname") << ", " << text(v, "os_version") << ", "
      << count_of(u64(v, "cpu_count"), "CPU") << ", memory " << human_size(u64(v, "used_memory"))
      << " of " << human_size(u64(v, "total_memory")) << " used, home " << text(v, "home_dir")
      << "\n";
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
        << " in " << count_of(u64(c, "items"), "file") << "\n";
  }
}

void summarise_files(std::ostream& out, const Json& v) {
  std::uint64_t total = 0;
  for (const auto& f : v) {
    total += u64(f, "size");
  }
  out << "  " << count_of(v.size(), "item") << ", " << human_size(total) << "\n";
  for (std::size_t i = 0; i < v.size() && i < 5; ++i) {
    out << "    " << human_size(u64(v[i], "size")) << "  " << text(v[i], "path") << "\n";
  }
}

void summarise_duplicates(std::ostream& out, const Json& v) {
  std::uint64_t wasted = 0;
  for (const auto& g : v) {
    wasted += u64(g, "wasted_space");
  }
  out << "  " << count_of(v.size(), "group") << " of same-size files, " << human_size(wasted)
      << " in extra copies\n";
}

void summarise_temp(std::ostream& out, const Json& v) {
  out << "  " << human_size(u64(v, "total_size")) << " in "
      << count_of(u64(v, "total_files"), "file") << "\n";
}

void summarise_trash(std::ostream& out, const Json& v) {
  out << "  " << count_of(u64(v, "count"), "item") << ", " << human_size(u64(v, "size")) << "\n";
}

void summarise_apps(std::ostream& out, const Json& v) {
  std::uint64_t cache = 0;
  for (const auto& a : v) {
    cache += u64(a, "cache_size");
  }
  out << "  " << count_of(v.size(), "application") << ", " << human_size(cache) << " in caches\n";
}

struct Stage {
  const char* name;   // "Old downloads", as a failure names the stage
  const char* detail; // " (60 days)", the settings shown in the block's title
  const char* folder; // the folder the stage reads, named when it is missing; may be null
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

// A missing folder is the usual failure of a fresh or minimal home: it reads as what is missing
// (ENOENT, or no path known for it at all) rather than as the system's error text.
std::string failure_reason(const Stage& stage, const std::string& error) {
  const bool missing = error.ends_with(" (os error 2)") || error.starts_with("Cannot find ");
  if (stage.folder != nullptr && missing) {
    return std::string("no ") + stage.folder;
  }
  return error;
}

void print_failures(std::ostream& out, const std::vector<StageFailure>& failed) {
  if (failed.empty()) {
    return;
  }
  out << "\nStages that failed (the others are reported above):\n";
  for (const auto& failure : failed) {
    out << "  " << failure.stage << ": " << failure.reason << "\n";
  }
}

// The window's order: the system's answer gives the home, the drives' answer the first drive.
std::span<const Stage> scan_stages() {
  static const Stage stages[] = {
      {"System", "", nullptr, "get_system_info", no_args, summarise_system},
      {"Drives", "", nullptr, "get_drives", no_args, summarise_drives},
      {"Categories", "", nullptr, "scan_categories", first_drive, summarise_categories},
      {"Large files", " (50 MB and more)", "home folder", "find_large_files",
       [](const Json& s, const Json&) { return home_args(s, 50, true); }, summarise_files},
      {"Old downloads", " (60 days)", "Downloads folder", "find_old_downloads",
       [](const Json&, const Json&) {
         return Json{{"daysOld", 60}};
       },
       summarise_files},
      {"Temporary files", "", nullptr, "get_temp_info", no_args, summarise_temp},
      {"Trash", "", nullptr, "get_recycle_bin_size", no_args, summarise_trash},
      {"Duplicates", "", "home folder", "find_duplicates",
       [](const Json& s, const Json&) { return home_args(s, 0, false); }, summarise_duplicates},
      {"Applications", "", nullptr, "get_installed_apps", no_args, summarise_apps},
  };
  return stages;
}

// What the later stages take from the earlier ones: the home and the first drive.
struct Gathered {
  Json system = Json::object();
  Json drives = Json::array();
};

// Runs one stage and prints its block: its answer, or nothing (with the failure recorded).
std::optional<Json> run_stage(std::ostream& out, const Stage& stage, const core::Env& env,
                              const Gathered& gathered, ScanOutcome& outcome) {
  out << stage.name << stage.detail << "\n";
  auto answer = cmd::dispatch(stage.command, stage.args(gathered.system, gathered.drives), env);
  if (!answer || !answer->ok()) {
    const std::string error = answer ? answer->error().text : cmd::not_found_text(stage.command);
    StageFailure failure{stage.name, failure_reason(stage, error)};
    out << "  failed: " << failure.reason << "\n";
    outcome.failed.push_back(std::move(failure));
    return std::nullopt;
  }
  ++outcome.succeeded;
  Json value = Json::parse(answer->value(), nullptr, false);
  stage.summarise(out, value);
  return value;
}

} // namespace

ScanOutcome print_scan_report(std::ostream& out) {
  const auto env = platform::make_env();
  Gathered gathered;
  ScanOutcome outcome;
  for (const auto& stage : scan_stages()) {
    auto value = run_stage(out, stage, env, gathered, outcome);
    if (!value) {
      continue;
    }
    if (std::string_view(stage.command) == "get_system_info") {
      gathered.system = std::move(*value);
    } else if (std::string_view(stage.command) == "get_drives") {
      gathered.drives = std::move(*value);
    }
  }
  print_failures(out, outcome.failed);
  return outcome;
}

} // namespace cindral::cli
