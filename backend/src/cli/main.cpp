// cindral-cli: the window's commands from a terminal (the long jobs' excepted), `scan`, the whole
// scan flow as a report, `explore`, where the space of one folder went, `duplicates`, files
// with the same content, and `history` and `changes`, what grew between explores.
//   cindral-cli NAME [ARGS_JSON]   success JSON on stdout (exit 0), error text on stderr (exit 1)
#include "cli/history_run.hpp"
#include "cli/long_run.hpp"
#include "cli/process_edge.hpp"
#include "cli/scan_report.hpp"
#include "commands/dispatch.hpp"
#include "core/bounded_json.hpp"
#include "core/json_args.hpp"
#include "platform/platform.hpp"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCommandFailed = 1;
constexpr int kExitUsage = 2;

void print_usage(std::ostream& out) {
  out << "usage: cindral-cli NAME [ARGS_JSON]\n"
         "       cindral-cli scan\n"
      << cindral::cli::explore_usage() << cindral::cli::duplicates_usage()
      << cindral::cli::history_usage()
      << "       cindral-cli --help | --version\n"
         "\n"
         "Runs one Cindral command and prints its JSON answer; an error text goes to stderr with\n"
         "exit status 1. ARGS_JSON is the argument object (default {}), for example:\n"
         "  cindral-cli find_large_files '{\"dirPath\":\"/home/ann\",\"minSizeMb\":50}'\n"
         "`scan` runs the start-up scan and prints a readable report; a stage that fails is\n"
         "named with its reason and the others still run (exit status 1 only when none could).\n"
      << cindral::cli::explore_help() << cindral::cli::duplicates_help()
      << cindral::cli::history_help()
      << "\n"
         "commands:\n";
  for (auto name : cindral::cmd::command_names()) {
    out << "  " << name << "\n";
  }
}

int run_command(std::string_view name, std::string_view args_text) {
  // The window's bounds apply here too: the same dispatcher reads the value.
  auto payload = cindral::core::parse_checked(args_text);
  if (!payload) {
    std::cerr << "cindral-cli: ARGS_JSON is refused: " << payload.error().text << "\n";
    return kExitUsage;
  }
  if (const auto& repeated = payload.value().repeated) {
    std::cerr << cindral::core::duplicate_key_text(name, repeated->key) << "\n";
    return kExitCommandFailed;
  }
  const auto env = cindral::platform::make_env();
  auto answer = cindral::cmd::dispatch(name, payload.value().value, env);
  if (!answer) {
    std::cerr << cindral::cmd::not_found_text(name) << "\n";
    return kExitCommandFailed;
  }
  if (!answer->ok()) {
    std::cerr << answer->error().text << "\n";
    return kExitCommandFailed;
  }
  std::cout << answer->value() << "\n";
  return kExitOk;
}

// A failed stage is named in the report and the scan goes on; the command fails only when no
// stage could run at all or the report could not be written.
int run_scan() {
  const auto outcome = cindral::cli::print_scan_report(std::cout);
  if (!std::cout.flush()) {
    std::cerr << "cindral-cli: the scan report could not be written\n";
    return kExitCommandFailed;
  }
  if (outcome.succeeded == 0) {
    std::cerr << "cindral-cli: the scan could not run: every stage failed\n";
    return kExitCommandFailed;
  }
  return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
  try {
    cindral::cli::use_binary_streams();
    const std::vector<std::string> args = cindral::cli::utf8_arguments(argc, argv);
    const std::vector<std::string_view> words(args.begin(), args.end());
    if (words.size() >= 2 && words[1] == "explore") {
      return cindral::cli::run_explore({words.begin() + 2, words.end()});
    }
    if (words.size() >= 2 && words[1] == "duplicates") {
      return cindral::cli::run_duplicates({words.begin() + 2, words.end()});
    }
    if (words.size() >= 2 && words[1] == "history") {
      return cindral::cli::run_history({words.begin() + 2, words.end()});
    }
    if (words.size() >= 2 && words[1] == "changes") {
      return cindral::cli::run_changes({words.begin() + 2, words.end()});
    }
    if (words.size() < 2 || words.size() > 3) {
      print_usage(std::cerr);
      return kExitUsage;
    }
    const std::string_view name = words[1];
    if (name == "--help" || name == "-h") {
      print_usage(std::cout);
      return kExitOk;
    }
    if (name == "--version") {
      std::cout << "cindral-cli " << CINDRAL_VERSION << "\n";
      return std::cout.flush() ? kExitOk : kExitCommandFailed;
    }
    if (name == "scan") {
      return run_scan();
    }
    return run_command(name, words.size() == 3 ? words[2] : "{}");
  } catch (const std::exception& e) {
    std::cerr << "cindral-cli: " << e.what() << "\n";
    return kExitCommandFailed;
  }
}
