// Ctrl+C is taken by an InterruptWatch made before the build starts its workers: it turns the
// signal into the build's stop request and, on a terminal, redraws the progress line.
#include "cli/explore_command.hpp"

#include "cli/explore_options.hpp"
#include "cli/explore_report.hpp"
#include "cli/human_size.hpp"
#include "cli/interrupt_watch.hpp"
#include "cli/ncdu_export.hpp"
#include "core/os_error.hpp"
#include "platform/environment.hpp"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace cindral::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// One overwriting line of entries, bytes and queued folders; "\r\033[K" returns to the line start
// and clears it.
void draw_progress(const core::IndexProgress& progress) {
  std::cerr << "\r\033[Kexploring: " << progress.entries.load() << " entries, "
            << human_size(progress.bytes.load()) << ", " << progress.folders_queued.load()
            << " folders queued" << std::flush;
}

// The progress callback is set only when stderr is a terminal; otherwise `draw` stays empty and
// redirected stderr gets no progress. The watch exists before build_index starts and lasts until
// it returns, so Ctrl+C during the build reaches progress.stop.
core::Result<core::ExploreIndex> build(const std::string& dir) {
  core::IndexProgress progress;
  core::IndexBuildOptions options;
  options.threads = 2;
  options.excluded = platform::make_env().excluded->identities(); // shown, never entered
  std::function<void()> draw;
  if (isatty(STDERR_FILENO) == 1) {
    draw = [&progress] { draw_progress(progress); };
  }
  const InterruptWatch watch(progress.stop, draw);
  return core::build_index(dir, options, progress);
}

// "-" sends the export to stdout; any other name is created or truncated. errno is cleared first,
// so a failure that leaves errno at 0 is reported as EIO. close() flushes the file, so a write
// error at that point also reaches the check below.
int write_export(const std::string& file, const core::ExploreIndex& index) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  if (file == "-") {
    write_ncdu(std::cout, index, now);
    std::cout.flush();
    return std::cout ? kExitOk : kExitFailed;
  }
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) {
    write_ncdu(out, index, now);
    out.close();
  }
  if (!out) {
    const int error = errno != 0 ? errno : EIO;
    std::cerr << "Cannot write " << file << ": " << core::os_error_reason(error) << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

// In tree form with the export on stdout, the tree is not printed, so stdout holds only the
// export. The parser refuses "-" together with --json or --csv.
void write_report(const ExploreOptions& options, const core::ExploreIndex& index) {
  switch (options.output) {
  case ExploreOutput::Json:
    write_json(std::cout, index, options.mode);
    break;
  case ExploreOutput::Csv:
    write_csv(std::cout, index, options.mode);
    break;
  case ExploreOutput::Tree:
    if (options.ncdu_file != "-") {
      print_tree(std::cout, index, {options.depth, options.count, options.mode});
    }
    break;
  }
  std::cout.flush();
}

} // namespace

// The export is written before the report, and the report is written even if the export failed.
// The first failure keeps the status: a failed export stays 1 even if the report also fails. The
// interrupted status is returned only when everything else succeeded.
int run_explore(std::span<const std::string_view> args) {
  auto options = parse_explore_options(args);
  if (!options) {
    std::cerr << "cindral-cli explore: " << options.error().text
              << "\n(cindral-cli --help lists the options)\n";
    return kExitUsage;
  }
  const auto& o = options.value();
  auto index = build(o.dir);
  if (!index) {
    std::cerr << "Cannot explore " << o.dir << ": " << index.error().text << "\n";
    return kExitFailed;
  }
  int status = kExitOk;
  if (o.ncdu_file) {
    status = write_export(*o.ncdu_file, index.value());
  }
  write_report(o, index.value());
  if (status == kExitOk && !std::cout) {
    std::cerr << "cindral-cli explore: writing the report failed\n";
    status = kExitFailed;
  }
  if (status == kExitOk && !index.value().complete()) {
    status = kExitInterrupted;
  }
  return status;
}

} // namespace cindral::cli
