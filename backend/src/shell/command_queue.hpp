// The backend worker: one thread runs the page's commands one at a time in arrival order and hands
// each answer back to the main thread. No GTK or WebKit here; the hand-back is injected.
#pragma once

#include "commands/jobs.hpp"
#include "commands/reported_items.hpp"
#include "shell/channel.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

// The answer to a call that arrives while the queue is full.
inline constexpr std::string_view kBusyText = "Cindral is busy; try again";

// What the page may have in flight at once. A call is in flight from its arrival until its answer
// is handed over on the main thread; its bytes are the message's until it is answered and the
// answer's from then on. The page's own screens keep a few calls in flight and answers of a few
// megabytes (a folder's first 10 000 rows); a flood of calls would otherwise hold every message and
// every answer at once, in this process and in the page's. The calls also bound the wait: the
// last of 64 listings of 10 000 rows is answered within about 20 s on a busy machine of 2 cores.
struct FlightBounds {
  std::size_t calls = 64;
  std::size_t bytes = std::size_t{64} << 20U;
};

class CommandQueue {
public:
  using Runner = std::function<Answer(const Invocation&)>;
  using Deliver = std::function<void(Answer)>;
  // Runs a task on the main thread, later; called from the worker.
  using ToMainThread = std::function<void(std::function<void()>)>;

  CommandQueue(Runner run, ToMainThread to_main, FlightBounds bounds = {});
  // The window's runner: run_backend_command over a record of reported items that lives as long
  // as the returned runner, that is for the whole run of the window, and over the window's jobs
  // (without them the job commands answer that they run only in the window).
  static Runner backend_runner(std::shared_ptr<cmd::Jobs> jobs = nullptr);
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Queues a call; `deliver` gets its answer exactly once, through `to_main`, unless the queue
  // is stopped first. A call past the bounds is answered at once, on the calling thread, with
  // kBusyText; a call alone in flight is never refused, whatever its size. Calls after stop() are
  // dropped.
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
  // Shared with the answers on their way to the main thread, which may outlive the queue.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::size_t calls = 0;        // in flight
    std::size_t call_bytes = 0;   // of the messages not yet answered
    std::size_t answer_bytes = 0; // of the answers not yet handed over
  };

  void work();
  // Hands one answer to the main thread, where its call leaves the flight once delivered.
  void hand_over(Deliver deliver, Answer answer, std::size_t call_bytes);

  Runner run_;
  ToMainThread to_main_;
  FlightBounds bounds_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread worker_;
};

} // namespace cindral::shell
