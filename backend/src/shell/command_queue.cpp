// The worker thread, its FIFO and the bounds of what is in flight.
#include "shell/command_queue.hpp"

#include "commands/dispatch.hpp"
#include "platform/environment.hpp"

#include <exception>
#include <memory>
#include <utility>

namespace cindral::shell {

Answer run_backend_command(const Invocation& call, cmd::ReportedItems& reported, cmd::Jobs* jobs) {
  auto answer = cmd::dispatch(call.name, call.args, platform::make_env(), &reported, jobs);
  if (!answer) {
    return {false, cmd::not_found_text(call.name)};
  }
  if (!answer->ok()) {
    return {false, answer->error().text};
  }
  return {true, std::move(*answer).value()};
}

CommandQueue::Runner CommandQueue::backend_runner(std::shared_ptr<cmd::Jobs> jobs) {
  auto reported = std::make_shared<cmd::ReportedItems>();
  return [reported, jobs = std::move(jobs)](const Invocation& call) {
    return run_backend_command(call, *reported, jobs.get());
  };
}

CommandQueue::CommandQueue(Runner run, ToMainThread to_main, FlightBounds bounds)
    : run_(std::move(run)), to_main_(std::move(to_main)), bounds_(bounds),
      worker_([this] { work(); }) {}

CommandQueue::~CommandQueue() {
  stop();
}

void CommandQueue::submit(Invocation call, Deliver deliver) {
  auto& s = *state_;
  bool queued = false;
  {
    const std::lock_guard lock(s.mutex);
    if (s.stopping) {
      return;
    }
    const bool full =
        s.calls >= bounds_.calls || s.call_bytes + s.answer_bytes + call.bytes > bounds_.bytes;
    if (!full || s.calls == 0) {
      ++s.calls;
      s.call_bytes += call.bytes;
      s.jobs.push_back({std::move(call), std::move(deliver)});
      queued = true;
    }
  }
  if (!queued) {
    // Refused at once, outside the lock: the page hears it before its next call is read. Only a
    // queued call's `deliver` was moved from, and this one was not queued.
    // NOLINTNEXTLINE(bugprone-use-after-move)
    deliver({false, std::string(kBusyText)});
    return;
  }
  s.wake.notify_one();
}

void CommandQueue::stop() {
  auto& s = *state_;
  std::deque<Job> dropped;
  {
    const std::lock_guard lock(s.mutex);
    s.stopping = true;
    dropped.swap(s.jobs);
  }
  s.wake.notify_one();
  dropped.clear(); // before the join, which may wait for a long command
  if (worker_.joinable()) {
    worker_.join();
  }
}

void CommandQueue::work() {
  auto& s = *state_;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(s.mutex);
      // While the answers not yet handed over fill the bounds, the next command waits: the main
      // thread is behind, and new calls are refused meanwhile.
      s.wake.wait(
          lock, [&] { return s.stopping || (!s.jobs.empty() && s.answer_bytes < bounds_.bytes); });
      if (s.stopping) {
        return;
      }
      job = std::move(s.jobs.front());
      s.jobs.pop_front();
    }
    Answer answer;
    try {
      answer = run_(job.call);
    } catch (const std::exception& e) {
      // The dispatcher does not throw; this only guards against running out of memory.
      answer = {false, std::string("command ") + job.call.name + " failed: " + e.what()};
    }
    hand_over(std::move(job.deliver), std::move(answer), job.call.bytes);
  }
}

void CommandQueue::hand_over(Deliver deliver, Answer answer, std::size_t call_bytes) {
  const std::size_t bytes = answer.text.size();
  {
    const std::lock_guard lock(state_->mutex);
    state_->call_bytes -= call_bytes;
    state_->answer_bytes += bytes;
  }
  to_main_(
      [state = state_, deliver = std::move(deliver), answer = std::move(answer), bytes]() mutable {
        deliver(std::move(answer));
        {
          const std::lock_guard lock(state->mutex);
          --state->calls;
          state->answer_bytes -= bytes;
        }
        state->wake.notify_one();
      });
}

} // namespace cindral::shell
