// The backend worker: one thread runs the page's commands one at a time in arrival order and hands
// each answer back to the main thread. No GTK or WebKit here; the hand-back is injected.
#pragma once

#include "commands/jobs.hpp"
#include "commands/reported_items.hpp"
#include "shell/channel.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace cindral::shell {

struct Answer {
  bool ok = false;
  std::string text; // compact JSON of the result when ok, else the error text
};

// One command as the window runs it: the dispatcher with a fresh environment, the run's record
// of reported items (so the page can act only on what it was shown) and the run's long jobs;
// "Command {name} not found" for a name that is not in its table.
Answer run_backend_command(const Invocation& call, cmd::ReportedItems& reported,
                           cmd::Jobs* jobs = nullptr);

class CommandQueue {
public:
  using Runner = std::function<Answer(const Invocation&)>;
  using Deliver = std::function<void(Answer)>;
  // Runs a task on the main thread, later; called from the worker.
  using ToMainThread = std::function<void(std::function<void()>)>;

  CommandQueue(Runner run, ToMainThread to_main);
  // The window's runner: run_backend_command over a record of reported items that lives as long
  // as the returned runner, that is for the whole run of the window, and over the window's jobs
  // (without them the job commands answer that they run only in the window).
  static Runner backend_runner(std::shared_ptr<cmd::Jobs> jobs = nullptr);
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Queues a call; `deliver` gets its answer exactly once, through `to_main`, unless the queue
  // is stopped first. Calls after stop() are dropped.
  void submit(Invocation call, Deliver deliver);

  // Takes no more work, lets the running command finish (it may be removing files), drops the
  // waiting ones unanswered and joins the worker. Call from the main thread: dropped callbacks
  // are destroyed on the calling thread. Idempotent.
  void stop();

private:
  struct Job {
    Invocation call;
    Deliver deliver;
  };

  void work();

  Runner run_;
  ToMainThread to_main_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

} // namespace cindral::shell
