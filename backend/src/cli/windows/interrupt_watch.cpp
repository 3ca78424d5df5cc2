// Windows body of the Ctrl+C watch: a console control handler turns Ctrl+C and Ctrl+Break into
// the stop request (the handler runs on a thread the system starts, so it only stores), and the
// watcher thread redraws the progress line until the watch ends.
#include "cli/interrupt_watch.hpp"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <utility>
#include <windows.h>

namespace cindral::cli {
namespace {

constexpr auto kTick = std::chrono::milliseconds(200);

// The one watch alive at a time; the handler cannot be given a pointer of its own.
std::atomic<std::atomic<bool>*> g_stop{nullptr};

BOOL WINAPI on_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE; // closing the console or logging off still ends the process
  }
  if (std::atomic<bool>* stop = g_stop.load(); stop != nullptr) {
    *stop = true;
  }
  return TRUE;
}

} // namespace

struct InterruptWatch::Signals {
  std::mutex mutex;
  std::condition_variable wake; // the watch's end, without waiting for the next tick
};

InterruptWatch::InterruptWatch(std::atomic<bool>& stop, std::function<void()> draw)
    : stop_(stop), draw_(std::move(draw)), signals_(std::make_unique<Signals>()) {
  g_stop = &stop_;
  SetConsoleCtrlHandler(on_control, TRUE);
  watcher_ = std::thread([this] { watch(); });
}

InterruptWatch::~InterruptWatch() {
  {
    const std::lock_guard lock(signals_->mutex);
    done_ = true;
  }
  signals_->wake.notify_one();
  watcher_.join();
  SetConsoleCtrlHandler(on_control, FALSE);
  g_stop = nullptr;
}

void InterruptWatch::watch() {
  std::unique_lock lock(signals_->mutex);
  while (!done_) {
    signals_->wake.wait_for(lock, kTick, [this] { return done_.load(); });
    if (draw_ && !done_) {
      draw_();
    }
  }
  if (draw_) {
    std::cerr << "\r\033[K" << std::flush;
  }
}

} // namespace cindral::cli
