// Long jobs: work that takes longer than a command may (building the explore index, verifying
// duplicates) runs on a thread of its own and is driven by short commands that answer at once.
// One run at a time per job: starting again asks the running one to stop and drops its result,
// without waiting for it. While a run goes, a publisher thread hands its status to the job's
// sink every period and once more when it ends, which the window turns into pushes to the page.
// LongJob runs any task; Job<Work> is the one template every kind of long job is made of.
#pragma once

#include "core/os_error.hpp"
#include "core/result.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// The errno for which `root` (looked at through a link, as the engines follow it) is no folder to
// start a run at; nothing when it is one.
std::optional<int> not_a_folder(const std::string& root);

// The result a run kept, held locked for as long as this lives; the run stays alive meanwhile even
// if a new one replaces it.
template <class Kept> class Held {
public:
  Held(std::shared_ptr<const void> run, std::unique_lock<std::mutex> lock, Kept& kept)
      : run_(std::move(run)), lock_(std::move(lock)), kept_(&kept) {}
  Kept& kept() const { return *kept_; }

private:
  std::shared_ptr<const void> run_;
  std::unique_lock<std::mutex> lock_;
  Kept* kept_;
};

// One kind of long job: start, stop and status, one run at a time, and afterwards the result the
// run kept, which commands read and change under the job's lock. `Work` says what a run is:
//   Request        what start() is given; its `root` is the folder the run starts at
//   Progress       the counters the engine updates as it goes, with an atomic `stop`
//   Engine         the function that does the work (a stand-in in tests)
//   Kept, Status   what a run keeps, and the status record the page sees
//   Result<Kept> run(const Engine&, const Request&, Progress&)   the engine's result, kept
//   bool complete(const Kept&)                   whether the run read everything
//   void fill(Status&, const Request&, const Progress&, const Kept*, JobState)
//                                                the kind's own fields of the status
//   std::string cannot(root, reason)             a refused root's or a failed run's text
//   kTerminal, kNothing, kRunning                its CLI command; the texts when no run has
//                                                ended yet
template <class Work> class Job {
public:
  using Status = typename Work::Status;
  using Kept = typename Work::Kept;
  using Engine = typename Work::Engine;
  static constexpr std::string_view kTerminal = Work::kTerminal;
  // Gets the status while a run goes and when it ends; called as LongJob::Publish is.
  using Sink = std::function<void(const Status& status)>;

  explicit Job(Sink sink, Engine engine = Work::kEngine,
               std::chrono::milliseconds period = LongJob::kPublishPeriod)
      : engine_(std::move(engine)),
        job_(
            [sink = std::move(sink)](const JobTask& task, const JobPhase& phase) {
              sink(static_cast<const Task&>(task).status(phase));
            },
            period) {}

  // Starts a run, replacing any result kept or being made. Fails, keeping the current result,
  // when the request's root is not a folder.
  core::Result<Status> start(typename Work::Request request) {
    if (const auto reason = refusal_of(request)) {
      return core::fail(Work::cannot(request.root, *reason));
    }
    auto task = std::make_shared<Task>(std::move(request), engine_);
    job_.start(task);
    // As it was when it started: a small tree may be done before this answer, and its final
    // status follows as a push.
    return task->status({JobState::running, 0, ""});
  }

  Status stop() {
    job_.stop();
    return status();
  }

  Status status() const {
    const auto current = job_.current();
    if (!current.task) {
      Status idle;
      idle.state = job_state_name(JobState::idle);
      return idle;
    }
    return static_cast<const Task&>(*current.task).status(current.phase);
  }

  // The result of the last run once it has ended (complete, or stopped with what it had), or
  // why there is none.
  core::Result<Held<Kept>> result() const {
    const auto current = job_.current();
    if (!current.task) {
      return core::fail(std::string(Work::kNothing));
    }
    if (current.phase.state == JobState::running) {
      return core::fail(std::string(Work::kRunning));
    }
    auto task = std::static_pointer_cast<Task>(current.task);
    std::unique_lock lock(task->mutex);
    if (!task->kept) {
      return core::fail(current.phase.error); // the run failed; its status says why
    }
    auto& kept = *task->kept;
    return Held<Kept>(std::move(task), std::move(lock), kept);
  }

private:
  // Why a run cannot start at the request's root: by default, that it is no folder; a kind that
  // starts elsewhere (an explore read from a file) says so with a refusal() of its own.
  static std::optional<std::string> refusal_of(const typename Work::Request& request) {
    if constexpr (requires { Work::refusal(request); }) {
      return Work::refusal(request);
    } else if (const auto error = not_a_folder(request.root)) {
      return core::os_error_reason(*error);
    } else {
      return std::nullopt;
    }
  }

  // One run: the request, the engine's counters and, once it has ended with one, its result.
  struct Task final : JobTask {
    Task(typename Work::Request asked, Engine work)
        : request(std::move(asked)), engine(std::move(work)) {}

    core::Result<End> run() override {
      auto made = Work::run(engine, request, progress);
      if (!made) {
        return core::fail(Work::cannot(request.root, made.error().text));
      }
      const bool complete = Work::complete(made.value());
      const std::lock_guard lock(mutex);
      kept = std::move(made).value();
      return complete ? End::complete : End::stopped;
    }
    void request_stop() override { progress.stop = true; }

    Status status(const JobPhase& phase) const {
      Status status;
      status.state = job_state_name(phase.state);
      status.root = request.root;
      status.elapsed_ms = phase.elapsed_ms;
      status.error = phase.error;
      const std::lock_guard lock(mutex);
      Work::fill(status, request, progress, kept ? &*kept : nullptr, phase.state);
      return status;
    }

    const typename Work::Request request;
    const Engine engine;
    typename Work::Progress progress;
    mutable std::mutex mutex;
    std::optional<Kept> kept; // set once, when the run ends
  };

  Engine engine_;
  LongJob job_;
};

} // namespace cindral::cmd
