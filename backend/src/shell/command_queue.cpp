// The worker thread and its FIFO.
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

CommandQueue::CommandQueue(Runner run, ToMainThread to_main)
    : run_(std::move(run)), to_main_(std::move(to_main)), worker_([this] { work(); }) {}

CommandQueue::~CommandQueue() {
  stop();
}

void CommandQueue::submit(Invocation call, Deliver deliver) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    jobs_.push_back({std::move(call), std::move(deliver)});
  }
  wake_.notify_one();
}

void CommandQueue::stop() {
  std::deque<Job> dropped;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_one();
  dropped.clear(); // before the join, which may wait for a long command
  if (worker_.joinable()) {
    worker_.join();
  }
}

void CommandQueue::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) {
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Answer answer;
    try {
      answer = run_(job.call);
    } catch (const std::exception& e) {
      // The dispatcher does not throw; this only guards against running out of memory.
      answer = {false, std::string("command ") + job.call.name + " failed: " + e.what()};
    }
    to_main_([deliver = std::move(job.deliver), answer = std::move(answer)]() mutable {
      deliver(std::move(answer));
    });
  }
}

} // namespace cindral::shell
