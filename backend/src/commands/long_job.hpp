// Long jobs: work that takes longer than a command may (building the explore index, verifying
// duplicates) runs on a thread of its own and is driven by short commands that answer at once.
// One run at a time per job: starting again asks the running one to stop and drops its result,
// without waiting for it. While a run goes, a publisher thread hands its status to the job's
// sink every period and once more when it ends, which the window turns into pushes to the page.
#pragma once

#include "core/result.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cindral::cmd {

enum class JobState : std::uint8_t { idle, running, done, stopped, failed };

// "idle", "running", "done", "stopped" or "failed", as the status records spell them.
std::string_view job_state_name(JobState state);

// Where a run stands: its state, how long it has run (so far, or in all once it ended) and, when
// it failed, why.
struct JobPhase {
  JobState state = JobState::idle;
  std::uint64_t elapsed_ms = 0;
  std::string error;
};

// The work of one run, and the place its result is kept. run() is called once, on the run's own
// thread; request_stop() may come from any thread at any time, also before or after run().
class JobTask {
public:
  enum class End : std::uint8_t { complete, stopped };

  JobTask() = default;
  virtual ~JobTask() = default;
  JobTask(const JobTask&) = delete;
  JobTask& operator=(const JobTask&) = delete;
  JobTask(JobTask&&) = delete;
  JobTask& operator=(JobTask&&) = delete;

  // Does the work and keeps what it found. `stopped` when a stop request ended it early, having
  // kept what it found so far; an error when it could not do its work at all.
  virtual core::Result<End> run() = 0;
  virtual void request_stop() = 0;
};

class LongJob {
public:
  // Hands one status on. Called on the publisher thread with the job locked, so a status of a
  // replaced run can never follow the answer of the start that replaced it: it must return
  // quickly (copy the status and post it elsewhere) and never call back into this job.
  using Publish = std::function<void(const JobTask& task, const JobPhase& phase)>;

  static constexpr std::chrono::milliseconds kPublishPeriod{200};

  explicit LongJob(Publish publish, std::chrono::milliseconds period = kPublishPeriod);
  // Asks every run to stop and waits for them.
  ~LongJob();
  LongJob(const LongJob&) = delete;
  LongJob& operator=(const LongJob&) = delete;
  LongJob(LongJob&&) = delete;
  LongJob& operator=(LongJob&&) = delete;

  // Makes `task` the current run and starts it on a thread of its own. The run it replaces is
  // asked to stop and is never published again; the publisher joins its thread once it has
  // ended, so this returns at once.
  void start(std::shared_ptr<JobTask> task);

  // Asks the current run to stop; returns at once. The final status follows when it has ended.
  void stop();

  struct Current {
    std::shared_ptr<JobTask> task; // none before the first start
    JobPhase phase;
  };
  Current current() const;

private:
  struct Run;

  void execute(Run& run);
  void publish_loop();
  void join_ended_retired();
  static JobPhase phase_of(const Run& run);

  Publish publish_;
  std::chrono::milliseconds period_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Run> current_;
  std::vector<std::shared_ptr<Run>> retired_; // replaced runs that may still be going
  bool news_ = false;                         // a run started or ended since the last push
  bool closing_ = false;
  std::thread publisher_;
};

} // namespace cindral::cmd
