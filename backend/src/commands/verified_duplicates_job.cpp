// start_duplicates, stop_duplicates, get_duplicates_status: the short commands that drive the
// duplicate verification.
#include "commands.hpp"
#include "commands/findings_excluded.hpp"

namespace cindral::cmd {

Result<core::DuplicatesStatus> start_duplicates(const StartDuplicatesArgs& args, DuplicatesJob& job,
                                                const Env& env) {
  if (auto folder = env.excluded->holding(args.root_path)) {
    return core::fail(args.root_path + " is in an excluded folder (" + *folder + ")");
  }
  // The trash is walked past as the user's excluded folders are: its items are never findings.
  return job.start(args.root_path, args.min_size, findings_excluded(env));
}

Result<core::DuplicatesStatus> stop_duplicates(DuplicatesJob& job) {
  return job.stop();
}

Result<core::DuplicatesStatus> get_duplicates_status(const DuplicatesJob& job) {
  return job.status();
}

} // namespace cindral::cmd
