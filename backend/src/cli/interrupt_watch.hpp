// Ctrl+C for the CLI's long runs: SIGINT becomes a stop request that the run answers by
// finishing early with what it has, and a progress line is redrawn meanwhile.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace cindral::cli {

inline constexpr int kExitInterrupted = 130; // 128 + SIGINT, as shells report an interrupted run

// While it lives, Ctrl+C sets `stop` instead of ending the process, and a watcher thread calls
// `draw` (if any) every 200 ms and clears the line when the watch ends. POSIX: SIGINT is blocked
// in this thread and in every thread started after it (they inherit the mask) and taken by the
// watcher with sigtimedwait, so no signal handler runs at all; make it before starting any worker
// threads. Windows: a console control handler takes Ctrl+C and Ctrl+Break.
class InterruptWatch {
public:
  InterruptWatch(std::atomic<bool>& stop, std::function<void()> draw);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
  void watch();

  std::atomic<bool>& stop_;
  std::function<void()> draw_;
  struct Signals; // what the platform's body keeps (signal masks on POSIX)
  std::unique_ptr<Signals> signals_;
  std::atomic<bool> done_{false};
  std::thread watcher_;
};

} // namespace cindral::cli
