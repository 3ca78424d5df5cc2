// SIGINT is blocked before the build starts its workers (they inherit the mask) and taken by one
// watcher thread with sigtimedwait, so no signal handler runs at all: the watcher turns the
// signal into the build's stop request and, on a terminal, redraws the progress line.
#include "cli/explore_command.hpp"

#include "cli/explore_options.hpp"
#include "cli/explore_report.hpp"
#include "cli/human_size.hpp"
#include "cli/ncdu_export.hpp"
#include "core/remove_tree.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace cindral::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr long kTickNanoseconds = 200'000'000;

void draw_progress(const core::IndexProgress& progress) {
  std::cerr << "\r\033[Kexploring: " << progress.entries.load() << " entries, "
            << human_size(progress.bytes.load()) << ", " << progress.folders_queued.load()
            << " folders queued" << std::flush;
}

class InterruptWatch {
public:
  InterruptWatch(core::IndexProgress& progress, bool show_progress) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    watcher_ = std::thread([this, &progress, show_progress] { watch(progress, show_progress); });
  }
  ~InterruptWatch() {
    done_ = true;
    watcher_.join();
    // A Ctrl+C that came as the build ended would otherwise kill the process on unblocking,
    // before the report of a build that did finish is written.
    const timespec now{0, 0};
    while (sigtimedwait(&set_, nullptr, &now) == SIGINT) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
  void watch(core::IndexProgress& progress, bool show_progress) {
    const timespec tick{0, kTickNanoseconds};
    while (!done_) {
      if (sigtimedwait(&set_, nullptr, &tick) == SIGINT) {
        progress.stop = true;
      }
      if (show_progress && !done_) {
        draw_progress(progress);
      }
    }
    if (show_progress) {
      std::cerr << "\r\033[K" << std::flush;
    }
  }

  sigset_t set_{};
  sigset_t old_{};
  std::atomic<bool> done_{false};
  std::thread watcher_;
};

core::Result<core::ExploreIndex> build(const std::string& dir) {
  core::IndexProgress progress;
  core::IndexBuildOptions options;
  options.threads = 2;
  InterruptWatch watch(progress, isatty(STDERR_FILENO) == 1);
  return core::build_index(dir, options, progress);
}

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
