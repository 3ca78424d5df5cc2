// The window's long jobs, one of each kind, alive for the whole run of the window. Their status
// goes to one sink as they run, named by kind, which the window pushes to the page.
#pragma once

#include "duplicates_job.hpp"
#include "explore_job.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace cindral::cmd {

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
};

} // namespace cindral::cmd
