// start_explore, stop_explore, get_explore_status: the short commands that drive the index build.
#include "commands.hpp"

namespace cindral::cmd {

Result<core::ExploreStatus> start_explore(const StartExploreArgs& args, ExploreJob& job,
                                          const Env& env) {
  if (auto folder = env.excluded->holding(args.root_path)) {
    return core::fail(args.root_path + " is in an excluded folder (" + *folder + ")");
  }
  return job.start(args.root_path, env.excluded->identities());
}

Result<core::ExploreStatus> stop_explore(ExploreJob& job) {
  return job.stop();
}

Result<core::ExploreStatus> get_explore_status(const ExploreJob& job) {
  return job.status();
}

} // namespace cindral::cmd
