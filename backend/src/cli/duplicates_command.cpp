// Progress goes to stderr only on a terminal, so a redirected report stays clean and a script
// reading stderr sees only errors.
#include "cli/duplicates_command.hpp"

#include "cli/duplicates_options.hpp"
#include "cli/duplicates_report.hpp"
#include "cli/human_size.hpp"
#include "cli/interrupt_watch.hpp"
#include "cli/report_text.hpp"
#include "platform/environment.hpp"

#include <functional>
#include <iostream>
#include <unistd.h>

namespace cindral::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;
// Paths longer than this keep only their last 60 bytes behind "...", so the end of the path stays
// visible; a 100-byte path shows as "..." plus its final 60 bytes.
constexpr std::size_t kShownPathBytes = 60;

std::string shortened(const std::string& path) {
  if (path.size() <= kShownPathBytes) {
    return display_text(path);
  }
  return "..." + display_text(path.substr(path.size() - kShownPathBytes));
}

void draw_progress(const core::DuplicateScanProgress& progress) {
  // Carriage return, then erase to end of line, so each redraw overwrites the previous status on
  // the same terminal line.
  std::cerr << "\r\033[K";
  // While candidates are still being found only the file count is known; the byte totals are drawn
  // only in the verifying phase.
  if (progress.walking.load()) {
    std::cerr << "finding candidates: " << progress.files.load() << " files";
  } else {
    std::cerr << "verifying: " << human_size(progress.bytes_hashed.load()) << " of "
              << human_size(progress.bytes_to_hash.load()) << ", " << progress.files_hashed.load()
              << " of " << progress.files.load() << " files " << shortened(progress.current_file());
  }
  std::cerr << std::flush;
}

core::Result<core::DuplicateScanResult> verify(const DuplicatesOptions& options) {
  core::DuplicateScanProgress progress;
  core::DuplicateScanOptions scan;
  scan.min_size = options.min_size;
  scan.excluded = platform::make_env().excluded; // the user's excluded folders are left out
  std::function<void()> draw;
  if (isatty(STDERR_FILENO) == 1) {
    draw = [&progress] { draw_progress(progress); };
  }
  // The watch is a local, so it stays alive until the scan below returns; its draw lambda refers
  // to progress, which is declared before it and so outlives it.
  const InterruptWatch watch(progress.stop, draw);
  return core::find_verified_duplicates(options.dir, scan, progress);
}

void write_report(const DuplicatesOptions& options, const core::DuplicateScanResult& result) {
  const DuplicatesRun run{options.dir, options.min_size, result};
  switch (options.output) {
  case DuplicatesOutput::Json:
    write_duplicates_json(std::cout, run);
    break;
  case DuplicatesOutput::Csv:
    write_duplicates_csv(std::cout, run);
    break;
  case DuplicatesOutput::List:
    print_duplicates(std::cout, run);
    break;
  }
  // Flushing here makes any write failure show in the stream state that run_duplicates checks
  // next.
  std::cout.flush();
}

} // namespace

int run_duplicates(std::span<const std::string_view> args) {
  auto options = parse_duplicates_options(args);
  if (!options) {
    std::cerr << "cindral-cli duplicates: " << options.error().text
              << "\n(cindral-cli --help lists the options)\n";
    return kExitUsage;
  }
  const auto& o = options.value();
  auto result = verify(o);
  // On a failed scan nothing reaches stdout; only the error goes to stderr.
  if (!result) {
    std::cerr << "Cannot read " << display_text(o.dir) << ": " << result.error().text << "\n";
    return kExitCannotRead;
  }
  write_report(o, result.value());
  if (!std::cout) {
    std::cerr << "cindral-cli duplicates: writing the report failed\n";
    return kExitCannotRead;
  }
  // An interrupted scan still has its partial report written above before this exit code is
  // returned.
  if (!result.value().complete) {
    return kExitInterrupted;
  }
  // Finding no groups gives its own exit code, so a script can tell it apart from finding
  // duplicates.
  return result.value().groups.empty() ? kExitNoDuplicates : kExitOk;
}

} // namespace cindral::cli
