// One duplicate verification as a job task, and the status the page sees of it.
#include "duplicates_job.hpp"

#include "core/os_error.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace cindral::cmd {

// A job task that runs one verification through the injected finder, with live counters in
// progress_ while it runs and a result kept under mutex_ once the finder returns with one.
class DuplicatesTask final : public JobTask {
public:
  DuplicatesTask(std::string root, std::uint64_t min_size, DuplicateFinder find,
                 std::shared_ptr<const core::ExcludedFolders> excluded)
      : root_(std::move(root)), min_size_(min_size), find_(std::move(find)),
        excluded_(std::move(excluded)) {}

  core::Result<End> run() override;
  // Only raises the flag in the progress the finder is given; the run ends when the finder
  // returns, and an incomplete result makes run report stopped.
  void request_stop() override { progress_.stop = true; }

  core::DuplicatesStatus status(const JobPhase& phase) const;

  // The result once the run has ended with one, locked; none before or after a failure.
  std::optional<std::unique_lock<std::mutex>> lock_kept() const;
  // Dereferences kept_ unchecked, so callers first take the lock from lock_kept and see it
  // engaged.
  KeptDuplicates& kept() { return *kept_; }

private:
  std::string root_;
  std::uint64_t min_size_;
  DuplicateFinder find_;
  std::shared_ptr<const core::ExcludedFolders> excluded_;
  core::DuplicateScanProgress progress_;
  mutable std::mutex mutex_;
  // Guarded by mutex_, while progress_ is read through atomic loads without it.
  std::optional<KeptDuplicates> kept_; // set once, when the run ends
};

namespace {

std::string cannot_verify(const std::string& root, const std::string& reason) {
  return "Cannot verify duplicates in " + root + ": " + reason;
}

// The root is looked at (through a link, as the walk follows it) before the current result is
// given up for it.
std::optional<std::string> not_a_folder_to_verify(const std::string& root) {
  std::error_code error;
  // status follows links, so a link to a folder passes, and any error it sets becomes the message
  // with that error's reason.
  const auto status = std::filesystem::status(root, error);
  if (error) {
    return cannot_verify(root, core::os_error_reason(error.value()));
  }
  // A missing root or one that is not a folder gets the reason of ENOENT or ENOTDIR, before any
  // task is made.
  if (status.type() == std::filesystem::file_type::not_found) {
    return cannot_verify(root, core::os_error_reason(ENOENT));
  }
  if (status.type() != std::filesystem::file_type::directory) {
    return cannot_verify(root, core::os_error_reason(ENOTDIR));
  }
  return std::nullopt;
}

core::DuplicatesStatus idle_duplicates_status() {
  core::DuplicatesStatus status;
  status.state = job_state_name(JobState::idle);
  return status;
}

} // namespace

// The result is taken by value so its groups are moved in; three groups get ids 1, 2 and 3 in the
// order the run gave them.
KeptDuplicates keep_duplicates(core::DuplicateScanResult result) {
  KeptDuplicates kept;
  kept.complete = result.complete;
  kept.skipped = result.skipped;
  kept.groups.reserve(result.groups.size());
  std::uint64_t id = 0;
  for (auto& group : result.groups) {
    kept.groups.push_back({++id, std::move(group)});
  }
  return kept;
}

core::Result<JobTask::End> DuplicatesTask::run() {
  core::DuplicateScanOptions options;
  options.min_size = min_size_;
  options.excluded = excluded_;
  auto found = find_(root_, options, progress_);
  if (!found) {
    return core::fail(cannot_verify(root_, found.error().text));
  }
  // Read before the move below, which hands the whole value to keep_duplicates.
  const bool complete = found.value().complete;
  {
    // The lock keeps status and lock_kept on other threads from seeing kept_ while it is being
    // assigned.
    const std::lock_guard lock(mutex_);
    kept_ = keep_duplicates(std::move(found).value());
  }
  // A failed find returns above and leaves kept_ empty, which result reads as a failed run.
  return complete ? End::complete : End::stopped;
}

core::DuplicatesStatus DuplicatesTask::status(const JobPhase& phase) const {
  core::DuplicatesStatus status;
  status.state = job_state_name(phase.state);
  status.root = root_;
  status.min_size = min_size_;
  status.files = progress_.files.load();
  status.files_hashed = progress_.files_hashed.load();
  status.bytes_to_hash = progress_.bytes_to_hash.load();
  status.bytes_hashed = progress_.bytes_hashed.load();
  status.skipped = progress_.skipped.load();
  status.elapsed_ms = phase.elapsed_ms;
  status.error = phase.error;
  // The file being read is only asked for while the run goes.
  if (phase.state == JobState::running) {
    status.current_file = progress_.current_file();
  }
  // The counters above are read before the lock, so only the kept result waits on it.
  const std::lock_guard lock(mutex_);
  if (!kept_) {
    return status;
  }
  // From the kept result, which moving copies to the trash trims: the page's totals stay those
  // of its listing.
  status.skipped = kept_->skipped;
  status.complete = kept_->complete;
  status.groups = kept_->groups.size();
  for (const auto& kept : kept_->groups) {
    status.wasted_space += kept.group.wasted();
  }
  return status;
}

// On success the lock moves out still held, so mutex_ stays locked for the caller; on nullopt it
// unlocks as the function returns.
std::optional<std::unique_lock<std::mutex>> DuplicatesTask::lock_kept() const {
  std::unique_lock lock(mutex_);
  if (!kept_) {
    return std::nullopt;
  }
  return lock;
}

DuplicatesAccess::DuplicatesAccess(std::shared_ptr<DuplicatesTask> task,
                                   std::unique_lock<std::mutex> lock, KeptDuplicates& kept)
    : task_(std::move(task)), lock_(std::move(lock)), kept_(&kept) {}

DuplicatesJob::DuplicatesJob(Sink sink, DuplicateFinder find, std::chrono::milliseconds period)
    : find_(std::move(find)),
      job_(
          [sink = std::move(sink)](const JobTask& task, const JobPhase& phase) {
            // The cast holds because start only ever gives this job DuplicatesTask objects.
            sink(static_cast<const DuplicatesTask&>(task).status(phase));
          },
          period) {}

core::Result<core::DuplicatesStatus>
DuplicatesJob::start(const std::string& root, std::uint64_t min_size,
                     std::shared_ptr<const core::ExcludedFolders> excluded) {
  // Checked before job_.start, so a bad root leaves the running or kept result untouched.
  if (auto why = not_a_folder_to_verify(root)) {
    return core::fail(std::move(*why));
  }
  auto task = std::make_shared<DuplicatesTask>(root, min_size, find_, std::move(excluded));
  job_.start(task);
  // As it was when it started: a small tree may be done before this answer, and its final
  // status follows as a push.
  return task->status({JobState::running, 0, ""});
}

core::DuplicatesStatus DuplicatesJob::stop() {
  job_.stop();
  return status();
}

core::DuplicatesStatus DuplicatesJob::status() const {
  const auto current = job_.current();
  if (!current.task) {
    return idle_duplicates_status();
  }
  return static_cast<const DuplicatesTask&>(*current.task).status(current.phase);
}

core::Result<DuplicatesAccess> DuplicatesJob::result() const {
  const auto current = job_.current();
  if (!current.task) {
    return core::fail("No duplicate verification has run");
  }
  if (current.phase.state == JobState::running) {
    return core::fail("The duplicate verification is still running");
  }
  // Same reasoning as the publish cast: every task of this job is a DuplicatesTask.
  auto task = std::static_pointer_cast<DuplicatesTask>(current.task);
  auto lock = task->lock_kept();
  if (!lock) {
    // A run that ended without a result is one whose run failed, so the phase carries its message.
    return core::fail(current.phase.error); // the run failed; its status says why
  }
  auto& kept = task->kept();
  // The access owns the task and the lock, so the kept groups stay alive and unchanged by others
  // until it is destroyed.
  return DuplicatesAccess(std::move(task), std::move(*lock), kept);
}

} // namespace cindral::cmd
