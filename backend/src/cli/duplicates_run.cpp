// `cindral-cli duplicates DIR ...`: verifies the duplicate files below DIR, then writes the groups
// as a list for a reader, or as JSON records or CSV rows for a script. The three forms share the
// result's order, so group N is the same group in each. Progress goes to stderr only on a
// terminal, so a redirected report stays clean and a script reading stderr sees only errors.
#include "cli/human_size.hpp"
#include "cli/interrupt_watch.hpp"
#include "cli/long_run.hpp"
#include "cli/report_text.hpp"
#include "core/duplicate_scan.hpp"
#include "core/timestamp.hpp"
#include "core/utf8_text.hpp"
#include "platform/environment.hpp"

#include <array>
#include <cstdint>
#include <iostream>
#include <optional>

namespace cindral::cli {
namespace {

using core::fail;

constexpr int kExitOk = 0;
constexpr int kExitNoDuplicates = 1;
constexpr int kExitCannotRead = 3;
// The progress line shows at most the last 60 bytes of the file being hashed.
constexpr std::size_t kShownPathBytes = 60;

struct DuplicatesOptions {
  std::string dir;
  std::uint64_t min_size = core::kDefaultDuplicateMinSize;
  ReportForm form = ReportForm::Text;
};

// The options that take a value, so read_run_options reads "--min-size 5" as a name and its value.
constexpr std::array<std::string_view, 1> kValued = {"--min-size"};

// read_run_options separates DIR, the report form and valued options. Only --min-size needs
// converting here: read_whole limits it to 1..UINT64_MAX, and on failure its error text is
// replaced by one naming the expected form.
core::Result<DuplicatesOptions> parse_options(std::span<const std::string_view> args) {
  auto words = read_run_options(args, {kValued, {}});
  if (!words) {
    return words.error();
  }
  DuplicatesOptions options;
  options.dir = words.value().dir;
  options.form = words.value().form;
  const auto& values = words.value().values;
  if (const auto given = values.find("--min-size"); given != values.end()) {
    auto size = read_whole("--min-size", given->second, 1, UINT64_MAX);
    if (!size) {
      return fail("--min-size needs a whole number of bytes, at least 1, not `" +
                  std::string(given->second) + "`");
    }
    options.min_size = size.value();
  }
  return options;
}

// Holds references only, so a Report must not outlive the options and result it points to;
// run_duplicates builds it just for the write.
struct Report {
  const DuplicatesOptions& options;
  const core::DuplicateScanResult& result;
};

// Sums the copies over all groups, e.g. groups of 3 and 2 copies give 5.
std::uint64_t copies_in(const core::DuplicateScanResult& result) {
  std::uint64_t copies = 0;
  for (const auto& group : result.groups) {
    copies += group.copies.size();
  }
  return copies;
}

// Per group a heading line (wasted bytes, copies, size) and its paths indented, then one summary
// line; a stopped run ends with a line saying so.
void print_list(std::ostream& out, const Report& report) {
  // Groups are printed in the result's order, each followed by a blank line. The summary line
  // always follows, even with no groups.
  const auto& result = report.result;
  for (const auto& group : result.groups) {
    out << human_size(group.wasted()) << " wasted: " << group.copies.size() << " copies of "
        << human_size(group.size) << " (" << group.size << " bytes)\n";
    for (const auto& copy : group.copies) {
      out << "  " << display_text(copy.path) << "\n";
    }
    out << "\n";
  }
  if (result.groups.empty()) {
    out << "No duplicates";
  } else {
    // "group" is singular only for exactly one group.
    out << result.groups.size() << (result.groups.size() == 1 ? " group, " : " groups, ")
        << copies_in(result) << " files, " << human_size(result.wasted_space()) << " wasted";
  }
  // The threshold is shown through human_size, e.g. the default 1048576 bytes in its
  // human-readable form, followed by DIR as given.
  out << " among " << result.candidates << " files of at least "
      << human_size(report.options.min_size) << " in " << display_text(report.options.dir);
  // Skipped files are mentioned only when there are any.
  if (result.skipped > 0) {
    out << "; " << result.skipped << " skipped (changed or unreadable while read)";
  }
  out << ".\n";
  if (!result.complete) {
    out << "Incomplete: stopped before every size was verified; the groups shown are verified, "
           "others may be missing.\n";
  }
}

// {"root", "min_size", "complete", "candidates", "skipped", "wasted_space",
//  "groups": [{"group", "size", "count", "wasted_space", "files": [{"path", "modified",
//  "links"}]}]}, one group a line.
void write_json(std::ostream& out, const Report& report) {
  const auto& result = report.result;
  // JsonRecords receives the top-level fields and the name of the array. Each group is then passed
  // to records.add, and records.end is called once after the last group.
  JsonRecords records(out,
                      {{"root", core::utf8_lossy(report.options.dir)},
                       {"min_size", report.options.min_size},
                       {"complete", result.complete},
                       {"candidates", result.candidates},
                       {"skipped", result.skipped},
                       {"wasted_space", result.wasted_space()}},
                      "groups");
  std::uint64_t number = 0;
  for (const auto& group : result.groups) {
    core::OrderedJson files = core::OrderedJson::array();
    for (const auto& copy : group.copies) {
      core::OrderedJson file = {{"path", core::utf8_lossy(copy.path)},
                                {"modified", core::timestamp_text(copy.modified)},
                                {"links", copy.links}};
      add_path_hex(file, copy.path);
      files.push_back(std::move(file));
    }
    // The number is incremented before use, so groups are numbered from 1 in the result's order.
    records.add({{"group", ++number},
                 {"size", group.size},
                 {"count", group.copies.size()},
                 {"wasted_space", group.wasted()},
                 {"files", std::move(files)}});
  }
  records.end();
}

// One row per copy, groups numbered from 1 in the result's order.
void write_csv(std::ostream& out, const Report& report) {
  out << "group,size,count,wasted_space,path,modified,links,path_hex\n";
  std::uint64_t number = 0;
  // The number is incremented once per group and shared by all of its rows, so every copy row
  // carries its group's number, size, count and wasted space.
  for (const auto& group : report.result.groups) {
    ++number;
    for (const auto& copy : group.copies) {
      out << number << ',' << group.size << ',' << group.copies.size() << ',' << group.wasted()
          << ',' << csv_path(copy.path) << ',' << core::timestamp_text(copy.modified) << ','
          << copy.links << ',' << path_hex(copy.path) << "\n";
    }
  }
}

// Keeps the tail of a long path, where the file name is. A 100-byte path is shown as "..." plus
// its last 60 bytes; a path of 60 bytes or fewer is shown whole.
std::string shortened(const std::string& path) {
  if (path.size() <= kShownPathBytes) {
    return display_text(path);
  }
  return "..." + display_text(path.substr(path.size() - kShownPathBytes));
}

// "\r\033[K" returns to the start of the line and erases it, so each draw overwrites the previous
// one. While walking, only the file count is shown; afterwards the bytes and files hashed so far
// are shown, with the current file. The counters are read through load().
void draw_progress(const core::DuplicateScanProgress& progress) {
  std::cerr << "\r\033[K";
  if (progress.walking.load()) {
    std::cerr << "finding candidates: " << progress.files.load() << " files";
  } else {
    std::cerr << "verifying: " << human_size(progress.bytes_hashed.load()) << " of "
              << human_size(progress.bytes_to_hash.load()) << ", " << progress.files_hashed.load()
              << " of " << progress.files.load() << " files " << shortened(progress.current_file());
  }
  std::cerr << std::flush;
}

// watched() takes the stop flag, the draw callback and the work. `found` is an optional because
// the result exists only once the work lambda has run. It is dereferenced after watched returns.
core::Result<core::DuplicateScanResult> verify(const DuplicatesOptions& options) {
  core::DuplicateScanProgress progress;
  core::DuplicateScanOptions scan;
  scan.min_size = options.min_size;
  scan.excluded = platform::make_env().excluded; // the user's excluded folders are left out
  std::optional<core::Result<core::DuplicateScanResult>> found;
  watched(
      progress.stop, [&progress] { draw_progress(progress); },
      [&] { found = core::find_verified_duplicates(options.dir, scan, progress); });
  return *std::move(found);
}

// Every form goes to stdout. The flush makes a failed write show in std::cout's state before
// run_duplicates checks it.
void write_report(const Report& report) {
  switch (report.options.form) {
  case ReportForm::Json:
    write_json(std::cout, report);
    break;
  case ReportForm::Csv:
    write_csv(std::cout, report);
    break;
  case ReportForm::Text:
    print_list(std::cout, report);
    break;
  }
  std::cout.flush();
}

} // namespace

// The order is: parse, scan, write, then check stdout. A failed write gives 3 even for a stopped
// run. Completeness is checked only after writing, so a stopped run still writes its verified
// groups before returning the interrupted status.
int run_duplicates(std::span<const std::string_view> args) {
  auto options = parse_options(args);
  if (!options) {
    return usage_error("duplicates", options.error());
  }
  const auto& o = options.value();
  auto result = verify(o);
  if (!result) {
    // When the scan fails, nothing is written to stdout and the status is 3.
    std::cerr << "Cannot read " << display_text(o.dir) << ": " << result.error().text << "\n";
    return kExitCannotRead;
  }
  write_report({o, result.value()});
  if (!std::cout) {
    std::cerr << "cindral-cli duplicates: writing the report failed\n";
    return kExitCannotRead;
  }
  // An incomplete result outranks the group count: a stopped run returns kExitInterrupted even
  // when groups were found.
  if (!result.value().complete) {
    return kExitInterrupted;
  }
  // 0 when at least one group was verified, 1 when none was.
  return result.value().groups.empty() ? kExitNoDuplicates : kExitOk;
}

std::string_view duplicates_usage() {
  return "       cindral-cli duplicates DIR [--min-size BYTES] [--json|--csv]\n";
}

std::string_view duplicates_help() {
  return "`duplicates` finds files below DIR with the same content: files of at least --min-size\n"
         "bytes (default 1048576; empty files are never duplicates), links not followed, other\n"
         "file systems not entered, files of equal size compared by their first and last 4 KiB\n"
         "and then by an XXH3-128 hash of their whole content. A file with several names (hard\n"
         "links) is one file, shown under the name that sorts first. Files that change while\n"
         "they are read are left out and counted as skipped. It prints the groups, most wasted\n"
         "space first; --json writes them as records, --csv one row per copy with its group\n"
         "number. Exit status: 0 duplicates found, 1 none found, 2 bad options, 3 DIR cannot\n"
         "be read or the report not written, 130 stopped by Ctrl+C (the groups verified before\n"
         "the stop are still written, marked incomplete).\n";
}

} // namespace cindral::cli
