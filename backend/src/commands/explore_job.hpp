// The explore index as a long job: one build at a time, its progress published while it runs, and
// afterwards the index it built, which the explore commands read and trim under the job's lock.
#pragma once

#include "core/explore_index.hpp"
#include "core/records.hpp"
#include "core/result.hpp"
#include "long_job.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cindral::cmd {

// Builds an index; build_index, or a stand-in in tests.
using IndexBuilder = std::function<core::Result<core::ExploreIndex>(
    const std::string& root, const core::IndexBuildOptions& options,
    core::IndexProgress& progress)>;

class ExploreTask;

// The built index, held locked for as long as this lives; the job keeps the index alive
// meanwhile even if a new build replaces it.
class IndexAccess {
public:
  IndexAccess(std::shared_ptr<ExploreTask> task, std::unique_lock<std::mutex> lock,
              core::ExploreIndex& index);
  core::ExploreIndex& index() const { return *index_; }

private:
  std::shared_ptr<ExploreTask> task_;
  std::unique_lock<std::mutex> lock_;
  core::ExploreIndex* index_;
};

class ExploreJob {
public:
  // Gets the status while a build runs and when it ends; called as LongJob::Publish is.
  using Sink = std::function<void(const core::ExploreStatus& status)>;

  explicit ExploreJob(Sink sink, IndexBuilder build = core::build_index,
                      std::chrono::milliseconds period = LongJob::kPublishPeriod);

  // Starts building the index of `root`, replacing any index built or being built; the folders
  // of `excluded` are shown but not entered. Fails, leaving the current index as it is, when
  // `root` is not a folder.
  core::Result<core::ExploreStatus> start(const std::string& root,
                                          std::vector<core::FolderIdentity> excluded = {});
  core::ExploreStatus stop();
  core::ExploreStatus status() const;

  // The finished index (complete, or stopped with what it had read), or why there is none.
  core::Result<IndexAccess> index() const;

private:
  IndexBuilder build_;
  LongJob job_;
};

} // namespace cindral::cmd
