// Duplicate verification as a long job: one run at a time, its progress published while it
// runs, and afterwards the verified groups, which the window lists and from which it moves extra
// copies to the trash under the job's lock.
#pragma once

#include "core/duplicate_scan.hpp"
#include "core/records.hpp"
#include "core/result.hpp"
#include "long_job.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cindral::cmd {

// Verifies the duplicates under a root; find_verified_duplicates, or a stand-in in tests.
using DuplicateFinder = std::function<core::Result<core::DuplicateScanResult>(
    const std::string& root, const core::DuplicateScanOptions& options,
    core::DuplicateScanProgress& progress)>;

// A verified group as the window keeps it: numbered once, when the run ends, so that its id
// names it for as long as the result lives, while copies moved to the trash leave it.
struct KeptGroup {
  std::uint64_t id = 0;
  core::VerifiedGroup group;
};

struct KeptDuplicates {
  std::vector<KeptGroup> groups; // in the order the run reported them
  bool complete = false;
  std::uint64_t skipped = 0;
};

// Numbers the groups of a finished run from 1, in its order.
KeptDuplicates keep_duplicates(core::DuplicateScanResult result);

class DuplicatesTask;

// The kept result, held locked for as long as this lives; the job keeps it alive meanwhile even
// if a new run replaces it.
class DuplicatesAccess {
public:
  DuplicatesAccess(std::shared_ptr<DuplicatesTask> task, std::unique_lock<std::mutex> lock,
                   KeptDuplicates& kept);
  KeptDuplicates& kept() const { return *kept_; }

private:
  std::shared_ptr<DuplicatesTask> task_;
  std::unique_lock<std::mutex> lock_;
  KeptDuplicates* kept_;
};

class DuplicatesJob {
public:
  // Gets the status while a run goes and when it ends; called as LongJob::Publish is.
  using Sink = std::function<void(const core::DuplicatesStatus& status)>;

  explicit DuplicatesJob(Sink sink, DuplicateFinder find = core::find_verified_duplicates,
                         std::chrono::milliseconds period = LongJob::kPublishPeriod);

  // Starts verifying the files of at least `min_size` bytes under `root`, replacing any result
  // kept or being made. Fails, keeping the current result, when `root` is not a folder.
  // The folders of `excluded` (may be null) are left out of the walk.
  core::Result<core::DuplicatesStatus>
  start(const std::string& root, std::uint64_t min_size,
        std::shared_ptr<const core::ExcludedFolders> excluded = nullptr);
  core::DuplicatesStatus stop();
  core::DuplicatesStatus status() const;

  // The result of the last run once it has ended (complete, or stopped with the groups it had
  // verified), or why there is none.
  core::Result<DuplicatesAccess> result() const;

private:
  DuplicateFinder find_;
  LongJob job_;
};

} // namespace cindral::cmd
