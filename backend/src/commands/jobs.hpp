// The window's long jobs, one of each kind, alive for the whole run of the window: the explore
// index build and the duplicate verification, each a Job<Work> described here. Their status goes
// to one sink as they run, named by kind, which the window pushes to the page.
#pragma once

#include "core/duplicate_scan.hpp"
#include "core/explore_index.hpp"
#include "core/records.hpp"
#include "core/result.hpp"
#include "long_job.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::cmd {

// Builds an index; build_index, or a stand-in in tests.
using IndexBuilder = std::function<core::Result<core::ExploreIndex>(
    const std::string& root, const core::IndexBuildOptions& options,
    core::IndexProgress& progress)>;

class HistoryNotes;

// The explore index: built once (or read from an export file), then listed, and trimmed as
// entries go to the trash.
struct ExploreWork {
  struct Request {
    std::string root;                           // the folder built, or the export file read
    std::vector<core::FolderIdentity> excluded; // shown but not entered
    bool from_file = false;
    // Keeps a complete build in the history; never called for a stopped build or an import.
    std::function<void(const core::ExploreIndex& index)> record;
  };
  using Progress = core::IndexProgress;
  using Engine = IndexBuilder;
  using Kept = core::ExploreIndex;
  using Status = core::ExploreStatus;
  static constexpr auto kEngine = &core::build_index;
  static constexpr std::string_view kTerminal = "explore";
  static constexpr std::string_view kNothing = "No explore index";
  static constexpr std::string_view kRunning = "The explore index is still being built";

  static core::Result<Kept> run(const Engine& build, const Request& request, Progress& progress);
  static bool complete(const Kept& index) { return index.complete(); }
  static void fill(Status& status, const Request& request, const Progress& progress,
                   const Kept* index, JobState state);
  static std::string cannot(const std::string& root, const std::string& reason);
  static std::optional<std::string> refusal(const Request& request);
};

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

// The verified duplicate groups: listed, and trimmed as extra copies go to the trash.
struct DuplicatesWork {
  struct Request {
    std::string root;
    std::uint64_t min_size = 0;
    std::shared_ptr<const core::ExcludedFolders> excluded; // left out of the walk; may be null
  };
  using Progress = core::DuplicateScanProgress;
  using Engine = DuplicateFinder;
  using Kept = KeptDuplicates;
  using Status = core::DuplicatesStatus;
  static constexpr auto kEngine = &core::find_verified_duplicates;
  static constexpr std::string_view kTerminal = "duplicates";
  static constexpr std::string_view kNothing = "No duplicate verification has run";
  static constexpr std::string_view kRunning = "The duplicate verification is still running";

  static core::Result<Kept> run(const Engine& find, const Request& request, Progress& progress);
  static bool complete(const Kept& kept) { return kept.complete; }
  static void fill(Status& status, const Request& request, const Progress& progress,
                   const Kept* kept, JobState state);
  static std::string cannot(const std::string& root, const std::string& reason);
};

using ExploreJob = Job<ExploreWork>;
using DuplicatesJob = Job<DuplicatesWork>;

class Jobs {
public:
  // Gets a job's kind ("explore" or "duplicates") and its status as compact JSON, on that job's
  // publisher thread: it must return quickly and never call back into the jobs.
  using Sink = std::function<void(std::string_view job, const std::string& status)>;

  explicit Jobs(Sink sink, IndexBuilder build = core::build_index,
                std::chrono::milliseconds period = LongJob::kPublishPeriod,
                DuplicateFinder find = core::find_verified_duplicates);

  ExploreJob explore;
  DuplicatesJob duplicates;
  // The history's notices for the page, from the commands and from the explore builds recorded.
  std::shared_ptr<HistoryNotes> history;
};

} // namespace cindral::cmd
