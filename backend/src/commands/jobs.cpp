// Each job's status written once as JSON for whoever listens.
#include "jobs.hpp"

#include "core/json_out.hpp"

#include <utility>

namespace cindral::cmd {

Jobs::Jobs(Sink sink, IndexBuilder build, std::chrono::milliseconds period)
    : explore(
          [sink = std::move(sink)](const core::ExploreStatus& status) {
            sink("explore", core::to_json_text(status));
          },
          std::move(build), period) {}

} // namespace cindral::cmd
