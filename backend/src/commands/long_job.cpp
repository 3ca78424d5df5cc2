// The run threads and the publisher. One lock guards which run is current, how each one ended
// and every publication, so a status is always of the current run and never older than an
// answer the queue gave after it.
#include "long_job.hpp"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace cindral::cmd {

using Clock = std::chrono::steady_clock;

struct LongJob::Run {
  std::shared_ptr<JobTask> task;
  Clock::time_point started = Clock::now();
  bool ended = false; // run() returned; `end` holds how
  JobPhase end;       // written once, under the job's lock
  bool published_end = false;
  std::thread thread;
};

std::string_view job_state_name(JobState state) {
  switch (state) {
  case JobState::idle:
    return "idle";
  case JobState::running:
    return "running";
  case JobState::done:
    return "done";
  case JobState::stopped:
    return "stopped";
  case JobState::failed:
    return "failed";
  }
  return "failed";
}

std::optional<int> not_a_folder(const std::string& root) {
  std::error_code error;
  const auto status = std::filesystem::status(root, error);
  if (error) {
    return error.value();
  }
  if (status.type() == std::filesystem::file_type::not_found) {
    return ENOENT;
  }
  if (status.type() != std::filesystem::file_type::directory) {
    return ENOTDIR;
  }
  return std::nullopt;
}

namespace {

std::uint64_t elapsed_ms_since(Clock::time_point started) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  return static_cast<std::uint64_t>(elapsed.count());
}

core::Result<JobTask::End> run_guarded(JobTask& task) {
  try {
    return task.run();
  } catch (const std::exception& e) {
    return core::fail(std::string("the job failed: ") + e.what());
  } catch (...) {
    return core::fail("the job failed: unknown error");
  }
}

JobPhase ended_phase(const core::Result<JobTask::End>& outcome, std::uint64_t elapsed_ms) {
  if (!outcome) {
    return {JobState::failed, elapsed_ms, outcome.error().text};
  }
  const bool complete = outcome.value() == JobTask::End::complete;
  return {complete ? JobState::done : JobState::stopped, elapsed_ms, ""};
}

} // namespace

LongJob::LongJob(Publish publish, std::chrono::milliseconds period)
    : publish_(std::move(publish)), period_(period), publisher_([this] { publish_loop(); }) {}

LongJob::~LongJob() {
  std::vector<std::shared_ptr<Run>> runs;
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    runs = std::move(retired_);
    if (current_) {
      runs.push_back(std::move(current_));
    }
  }
  wake_.notify_all();
  for (const auto& run : runs) {
    run->task->request_stop();
  }
  publisher_.join();
  for (const auto& run : runs) {
    run->thread.join(); // without the lock: an ending run takes it to say so
  }
}

void LongJob::start(std::shared_ptr<JobTask> task) {
  auto run = std::make_shared<Run>();
  run->task = std::move(task);
  {
    const std::lock_guard lock(mutex_);
    if (current_) {
      current_->task->request_stop();
      retired_.push_back(std::move(current_));
    }
    current_ = run;
    news_ = true;
    // Started under the lock, so that the run cannot record its end before it is current.
    run->thread = std::thread([this, raw = run.get()] { execute(*raw); });
  }
  wake_.notify_all();
}

void LongJob::stop() {
  const std::lock_guard lock(mutex_);
  if (current_) {
    current_->task->request_stop();
  }
}

LongJob::Current LongJob::current() const {
  const std::lock_guard lock(mutex_);
  if (!current_) {
    return {};
  }
  return {current_->task, phase_of(*current_)};
}

void LongJob::execute(Run& run) {
  const auto outcome = run_guarded(*run.task);
  const auto elapsed = elapsed_ms_since(run.started);
  {
    const std::lock_guard lock(mutex_);
    run.end = ended_phase(outcome, elapsed);
    run.ended = true;
    news_ = true;
  }
  wake_.notify_all();
}

JobPhase LongJob::phase_of(const Run& run) {
  if (run.ended) {
    return run.end;
  }
  return {JobState::running, elapsed_ms_since(run.started), ""};
}

void LongJob::publish_loop() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    join_ended_retired();
    const bool pending = current_ && !current_->published_end;
    if (pending) {
      current_->published_end = current_->ended;
      try {
        publish_(*current_->task, phase_of(*current_));
      } catch (const std::exception&) {
        // A status that could not be handed on is not retried: the next one follows.
      }
    }
    news_ = false;
    const auto woken = [this] { return closing_ || news_; };
    if (pending) {
      wake_.wait_for(lock, period_, woken);
    } else {
      wake_.wait(lock, woken);
    }
  }
}

// Called with the lock held. A run that has recorded its end no longer needs the lock, so
// joining it here cannot wait for long.
void LongJob::join_ended_retired() {
  std::erase_if(retired_, [](const std::shared_ptr<Run>& run) {
    if (!run->ended) {
      return false;
    }
    run->thread.join();
    return true;
  });
}

} // namespace cindral::cmd
