// The long-job runner with tasks that wait on a latch: statuses published while a run goes and
// exactly once when it ends, stop keeping what was found, a restart replacing the run without
// waiting for it, failures with their text. Nothing here waits for a time to pass.
#include "commands/long_job.hpp"

#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace cindral::test {
namespace {

using cmd::JobPhase;
using cmd::JobState;
using cmd::JobTask;
using cmd::LongJob;

// Runs until released or asked to stop (unless it ignores stop requests), then keeps a finding.
class LatchTask final : public JobTask {
public:
  explicit LatchTask(bool obeys_stop = true, const char* failure = nullptr)
      : obeys_stop_(obeys_stop), failure_(failure) {}

  core::Result<End> run() override {
    std::unique_lock lock(mutex_);
    started_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_ || (obeys_stop_ && stop_); });
    if (failure_ != nullptr) {
      return core::fail(failure_);
    }
    found_ = 42;
    return stop_ ? End::stopped : End::complete;
  }
  void request_stop() override {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  void release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  void wait_started() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
  }
  bool stop_requested() const {
    const std::lock_guard lock(mutex_);
    return stop_;
  }
  int found() const {
    const std::lock_guard lock(mutex_);
    return found_;
  }

private:
  bool obeys_stop_;
  const char* failure_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool released_ = false;
  bool stop_ = false;
  int found_ = 0;
};

class ThrowingTask final : public JobTask {
public:
  core::Result<End> run() override { throw std::runtime_error("out of memory"); }
  void request_stop() override {}
};

struct Published {
  const JobTask* task;
  JobPhase phase;
};

// The sink: every publication in order, and a way to wait until they show something.
class Recorder {
public:
  LongJob::Publish sink() {
    return [this](const JobTask& task, const JobPhase& phase) {
      const std::lock_guard lock(mutex_);
      seen_.push_back({&task, phase});
      changed_.notify_all();
    };
  }
  void wait_until(const std::function<bool(const std::vector<Published>&)>& done) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done(seen_); });
  }
  std::vector<Published> seen() {
    const std::lock_guard lock(mutex_);
    return seen_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Published> seen_;
};

// A short period keeps the tests quick; nothing depends on its length.
constexpr std::chrono::milliseconds kPeriod{2};

std::size_t count_of(const std::vector<Published>& seen, const JobTask* task, JobState state) {
  std::size_t n = 0;
  for (const auto& p : seen) {
    n += p.task == task && p.phase.state == state ? 1 : 0;
  }
  return n;
}

auto job_has(const JobTask* task, JobState state, std::size_t at_least = 1) {
  return
      [=](const std::vector<Published>& seen) { return count_of(seen, task, state) >= at_least; };
}

TEST(LongJob, PublishesRepeatedlyWhileRunningAndOnceWhenItEnds) {
  Recorder recorder;
  auto task = std::make_shared<LatchTask>();
  {
    LongJob job(recorder.sink(), kPeriod);
    EXPECT_EQ(job.current().phase.state, JobState::idle);
    job.start(task);
    recorder.wait_until(job_has(task.get(), JobState::running, 3));
    EXPECT_EQ(job.current().phase.state, JobState::running);
    task->release();
    recorder.wait_until(job_has(task.get(), JobState::done));
    EXPECT_EQ(job.current().phase.state, JobState::done);
  } // joins the publisher: whatever it would still publish is in by now
  const auto seen = recorder.seen();
  ASSERT_GE(seen.size(), 4U);
  EXPECT_EQ(seen.back().phase.state, JobState::done);
  std::uint64_t elapsed = 0;
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].phase.state, JobState::running) << i;
    EXPECT_GE(seen[i].phase.elapsed_ms, elapsed) << i;
    elapsed = seen[i].phase.elapsed_ms;
  }
  EXPECT_EQ(task->found(), 42);
}

TEST(LongJob, StopEndsTheRunKeepingWhatItFound) {
  Recorder recorder;
  auto task = std::make_shared<LatchTask>();
  LongJob job(recorder.sink(), kPeriod);
  job.start(task);
  task->wait_started();
  job.stop();
  recorder.wait_until(job_has(task.get(), JobState::stopped));
  const auto current = job.current();
  EXPECT_EQ(current.task, task);
  EXPECT_EQ(current.phase.state, JobState::stopped);
  EXPECT_EQ(task->found(), 42);
  job.stop(); // after the end: nothing changes
  EXPECT_EQ(job.current().phase.state, JobState::stopped);
}

// The old run ignores stop requests here, so start() could only return if it does not wait.
TEST(LongJob, RestartReplacesTheRunWithoutWaitingAndNeverPublishesTheOldOneAgain) {
  Recorder recorder;
  auto first = std::make_shared<LatchTask>(/*obeys_stop=*/false);
  auto second = std::make_shared<LatchTask>();
  {
    LongJob job(recorder.sink(), kPeriod);
    job.start(first);
    recorder.wait_until(job_has(first.get(), JobState::running));
    job.start(second);
    EXPECT_TRUE(first->stop_requested());
    EXPECT_EQ(job.current().task, second);
    recorder.wait_until(job_has(second.get(), JobState::running));
    first->release(); // the replaced run ends on its own and is joined by the job
    second->release();
    recorder.wait_until(job_has(second.get(), JobState::done));
  }
  const auto seen = recorder.seen();
  bool second_seen = false;
  for (const auto& p : seen) {
    if (p.task == second.get()) {
      second_seen = true;
    } else {
      EXPECT_FALSE(second_seen) << "the replaced run was published after its successor";
      EXPECT_EQ(p.phase.state, JobState::running);
    }
  }
  EXPECT_EQ(count_of(seen, second.get(), JobState::done), 1U);
}

TEST(LongJob, AFailedRunSaysWhy) {
  struct Case {
    std::shared_ptr<JobTask> task;
    const char* error;
  };
  auto failing = std::make_shared<LatchTask>(true, "Cannot explore /x: gone (os error 2)");
  failing->release();
  const Case cases[] = {
      {failing, "Cannot explore /x: gone (os error 2)"},
      {std::make_shared<ThrowingTask>(), "the job failed: out of memory"},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    LongJob job(recorder.sink(), kPeriod);
    job.start(c.task);
    recorder.wait_until(job_has(c.task.get(), JobState::failed));
    const auto phase = job.current().phase;
    EXPECT_EQ(phase.state, JobState::failed);
    EXPECT_EQ(phase.error, c.error);
  }
}

TEST(LongJob, EndingTheJobStopsItsRunsAndWaitsForThem) {
  Recorder recorder;
  auto first = std::make_shared<LatchTask>();
  auto second = std::make_shared<LatchTask>();
  {
    LongJob job(recorder.sink(), kPeriod);
    job.start(first);
    job.start(second);
    second->wait_started();
  }
  EXPECT_TRUE(first->stop_requested());
  EXPECT_TRUE(second->stop_requested());
  EXPECT_EQ(second->found(), 42); // its run returned before the job was gone
}

} // namespace
} // namespace cindral::test
