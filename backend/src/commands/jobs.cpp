// Each job's status written once as JSON for whoever listens.
#include "jobs.hpp"

#include "core/json_out.hpp"

#include <utility>

namespace cindral::cmd {

Jobs::Jobs(Sink sink, IndexBuilder build, std::chrono::milliseconds period, DuplicateFinder find)
    : explore(
          [sink](const core::ExploreStatus& status) {
            sink("explore", core::to_json_text(status));
          },
          std::move(build), period),
      duplicates(
          [sink = std::move(sink)](const core::DuplicatesStatus& status) {
            sink("duplicates", core::to_json_text(status));
          },
          std::move(find), period) {}

} // namespace cindral::cmd
