// Taking SIGINT synchronously in a thread of its own keeps the stop request an ordinary atomic
// store, with none of the limits of a signal handler.
#include "cli/interrupt_watch.hpp"

#include <csignal>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <utility>

namespace cindral::cli {
namespace {

constexpr long kTickNanoseconds = 200'000'000;
// Sent to the watcher only, by the watch's end; never a stop request.
constexpr int kWakeSignal = SIGUSR1;

} // namespace

struct InterruptWatch::Signals {
  sigset_t set{};
  sigset_t old{};
};

InterruptWatch::InterruptWatch(std::atomic<bool>& stop, std::function<void()> draw)
    : stop_(stop), draw_(std::move(draw)), signals_(std::make_unique<Signals>()) {
  sigemptyset(&signals_->set);
  sigaddset(&signals_->set, SIGINT);
  sigaddset(&signals_->set, kWakeSignal);
  pthread_sigmask(SIG_BLOCK, &signals_->set, &signals_->old);
  watcher_ = std::thread([this] { watch(); });
}

InterruptWatch::~InterruptWatch() {
  done_ = true;
  // Wakes the watcher at once rather than at its next tick, which would add up to a tick to
  // every run of the command.
  pthread_kill(watcher_.native_handle(), kWakeSignal);
  watcher_.join();
  // A Ctrl+C that came as the run ended would otherwise kill the process on unblocking, before
  // the report of a run that did finish is written.
  const timespec now{0, 0};
  while (sigtimedwait(&signals_->set, nullptr, &now) == SIGINT) {
  }
  pthread_sigmask(SIG_SETMASK, &signals_->old, nullptr);
}

void InterruptWatch::watch() {
  const timespec tick{0, kTickNanoseconds};
  while (!done_) {
    if (sigtimedwait(&signals_->set, nullptr, &tick) == SIGINT) {
      stop_ = true;
    }
    if (draw_ && !done_) {
      draw_();
    }
  }
  if (draw_) {
    std::cerr << "\r\033[K" << std::flush;
  }
}

} // namespace cindral::cli
