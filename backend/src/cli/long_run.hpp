// `cindral-cli explore DIR ...` and `cindral-cli duplicates DIR ...`: a long run over one folder
// that Ctrl+C stops keeping what it found, then its report, as text for a reader or as JSON or CSV
// for a script. What both commands share is here: their command line, the run under Ctrl+C and
// the records of the script forms.
#pragma once

#include "core/json_out.hpp"
#include "core/result.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace cindral::cli {

// `args` are the words after the command's name. Each returns the exit status (see the help).
int run_explore(std::span<const std::string_view> args);
int run_duplicates(std::span<const std::string_view> args);

// The usage lines of the two forms, and the paragraph of --help each has.
std::string_view explore_usage();
std::string_view duplicates_usage();
std::string_view explore_help();
std::string_view duplicates_help();

enum class ReportForm : std::uint8_t { Text, Json, Csv };

// The command line of a long run, read before anything is touched: one DIR (`--` ends the options,
// so a DIR may begin with a dash), the report form, and each option at most once. Options are
// refused rather than guessed: a second DIR or an option given twice is a usage error, never a
// silently different run. The texts point into the words read.
struct RunOptions {
  std::string dir;
  ReportForm form = ReportForm::Text;                  // --json or --csv
  std::map<std::string_view, std::string_view> values; // --name VALUE or --name=VALUE
  std::map<std::string_view, std::string_view> flags;  // the flag given, by its pair's first
};

// The options of a command besides --json|--csv: those that take a value, and pairs of flags of
// which one may be given.
struct OptionNames {
  std::span<const std::string_view> valued;
  std::span<const std::pair<std::string_view, std::string_view>> pairs;
};

// The error text is a one-line reason for stderr.
core::Result<RunOptions> read_run_options(std::span<const std::string_view> args,
                                          const OptionNames& names);

// A whole number from `least` to `most` given to `option`, or the reason it is not one.
core::Result<std::uint64_t> read_whole(std::string_view option, std::string_view text,
                                       std::uint64_t least, std::uint64_t most);

// Prints a usage error of `command` to stderr; returns the exit status for it, 2.
int usage_error(std::string_view command, const core::Error& error);

// Runs `work` with Ctrl+C turned into `stop` and, when stderr is a terminal, `draw` showing the
// progress meanwhile. The watch is made before `work` starts any thread, as InterruptWatch needs.
void watched(std::atomic<bool>& stop, std::function<void()> draw,
             const std::function<void()>& work);

// A report for a script as JSON: the head's fields, then under `key` one record a line, and end()
// closes it.
class JsonRecords {
public:
  JsonRecords(std::ostream& out, const core::OrderedJson& head, std::string_view key);
  void add(const core::OrderedJson& record);
  void end();

private:
  std::ostream& out_;
  bool first_ = true;
};

// A path that is not UTF-8 is written with U+FFFD in its "path" and exactly, its bytes in hex, as
// "path_hex" at the end of its record; in CSV, in a column of its own, empty for UTF-8 paths.
void add_path_hex(core::OrderedJson& record, std::string_view path);

} // namespace cindral::cli
