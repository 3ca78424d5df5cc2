// The window's long jobs, one of each kind, alive for the whole run of the window. Their status
// goes to one sink as they run, named by kind, which the window pushes to the page.
#pragma once

#include "explore_job.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace cindral::cmd {

class Jobs {
public:
  // Gets a job's kind ("explore") and its status as compact JSON, on that job's publisher
  // thread: it must return quickly and never call back into the jobs.
  using Sink = std::function<void(std::string_view job, const std::string& status)>;

  explicit Jobs(Sink sink, IndexBuilder build = core::build_index,
                std::chrono::milliseconds period = LongJob::kPublishPeriod);

  ExploreJob explore;
};

} // namespace cindral::cmd
