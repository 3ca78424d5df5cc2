// One build of the explore index as a job task, and the status the page sees of it.
#include "explore_job.hpp"

#include "core/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

namespace cindral::cmd {

class ExploreTask final : public JobTask {
public:
  ExploreTask(std::string root, IndexBuilder build, std::vector<core::FolderIdentity> excluded)
      : root_(std::move(root)), build_(std::move(build)), excluded_(std::move(excluded)) {}

  core::Result<End> run() override;
  void request_stop() override { progress_.stop = true; }

  core::ExploreStatus status(const JobPhase& phase) const;

  // The index once the build has ended with one, locked; none before or after a failure.
  std::optional<std::unique_lock<std::mutex>> lock_index() const;
  core::ExploreIndex& built() { return *index_; }

private:
  std::string root_;
  IndexBuilder build_;
  std::vector<core::FolderIdentity> excluded_;
  core::IndexProgress progress_;
  mutable std::mutex mutex_;
  std::optional<core::ExploreIndex> index_; // set once, when the build ends
};

namespace {

constexpr unsigned kMostThreads = 8;

core::IndexBuildOptions build_options(std::vector<core::FolderIdentity> excluded) {
  // At least two readers even on one core: reading a folder mostly waits for the disk.
  const unsigned cores = std::thread::hardware_concurrency();
  return {std::clamp(cores, 2U, kMostThreads), core::IndexBuildOptions{}.max_open_folders,
          std::move(excluded)};
}

std::string cannot_explore(const std::string& root, int error_number) {
  return "Cannot explore " + root + ": " + core::os_error_reason(error_number);
}

// The root is looked at (through a link, as the build follows it) before the current index is
// given up for it.
std::optional<std::string> not_a_folder(const std::string& root) {
  std::error_code error;
  const auto status = std::filesystem::status(root, error);
  if (error) {
    return cannot_explore(root, error.value());
  }
  if (status.type() == std::filesystem::file_type::not_found) {
    return cannot_explore(root, ENOENT);
  }
  if (status.type() != std::filesystem::file_type::directory) {
    return cannot_explore(root, ENOTDIR);
  }
  return std::nullopt;
}

core::ExploreStatus idle_status() {
  core::ExploreStatus status;
  status.state = job_state_name(JobState::idle);
  return status;
}

} // namespace

core::Result<JobTask::End> ExploreTask::run() {
  auto built = build_(root_, build_options(excluded_), progress_);
  if (!built) {
    return core::fail("Cannot explore " + root_ + ": " + built.error().text);
  }
  const bool complete = built.value().complete();
  {
    const std::lock_guard lock(mutex_);
    index_ = std::move(built).value();
  }
  return complete ? End::complete : End::stopped;
}

core::ExploreStatus ExploreTask::status(const JobPhase& phase) const {
  core::ExploreStatus status;
  status.state = job_state_name(phase.state);
  status.root = root_;
  status.folders_queued = progress_.folders_queued.load();
  status.elapsed_ms = phase.elapsed_ms;
  status.error = phase.error;
  const std::lock_guard lock(mutex_);
  if (!index_) {
    status.entries = progress_.entries.load();
    status.bytes = progress_.bytes.load();
    return status;
  }
  // From the index, which trashing trims: the totals the page shows stay those of the listing.
  const auto root = index_->root();
  status.entries = std::uint64_t{index_->folder(root).items} + 1;
  status.bytes = index_->entry(root).size;
  status.disk_bytes = index_->entry(root).disk;
  status.complete = index_->complete();
  return status;
}

std::optional<std::unique_lock<std::mutex>> ExploreTask::lock_index() const {
  std::unique_lock lock(mutex_);
  if (!index_) {
    return std::nullopt;
  }
  return lock;
}

IndexAccess::IndexAccess(std::shared_ptr<ExploreTask> task, std::unique_lock<std::mutex> lock,
                         core::ExploreIndex& index)
    : task_(std::move(task)), lock_(std::move(lock)), index_(&index) {}

ExploreJob::ExploreJob(Sink sink, IndexBuilder build, std::chrono::milliseconds period)
    : build_(std::move(build)),
      job_(
          [sink = std::move(sink)](const JobTask& task, const JobPhase& phase) {
            sink(static_cast<const ExploreTask&>(task).status(phase));
          },
          period) {}

core::Result<core::ExploreStatus> ExploreJob::start(const std::string& root,
                                                    std::vector<core::FolderIdentity> excluded) {
  if (auto why = not_a_folder(root)) {
    return core::fail(std::move(*why));
  }
  auto task = std::make_shared<ExploreTask>(root, build_, std::move(excluded));
  job_.start(task);
  // As it was when it started: a small tree may be done before this answer, and its final
  // status follows as a push.
  return task->status({JobState::running, 0, ""});
}

core::ExploreStatus ExploreJob::stop() {
  job_.stop();
  return status();
}

core::ExploreStatus ExploreJob::status() const {
  const auto current = job_.current();
  if (!current.task) {
    return idle_status();
  }
  return static_cast<const ExploreTask&>(*current.task).status(current.phase);
}

core::Result<IndexAccess> ExploreJob::index() const {
  const auto current = job_.current();
  if (!current.task) {
    return core::fail("No explore index");
  }
  if (current.phase.state == JobState::running) {
    return core::fail("The explore index is still being built");
  }
  auto task = std::static_pointer_cast<ExploreTask>(current.task);
  auto lock = task->lock_index();
  if (!lock) {
    return core::fail("No explore index"); // the build failed
  }
  auto& index = task->built();
  return IndexAccess(std::move(task), std::move(*lock), index);
}

} // namespace cindral::cmd
