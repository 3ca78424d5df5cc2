// start_duplicates, stop_duplicates, get_duplicates_status: the short commands that drive the
// duplicate verification.
#include "commands.hpp"

namespace cindral::cmd {

Result<core::DuplicatesStatus> start_duplicates(const StartDuplicatesArgs& args,
                                                DuplicatesJob& job) {
  return job.start(args.root_path, args.min_size);
}

Result<core::DuplicatesStatus> stop_duplicates(DuplicatesJob& job) {
  return job.stop();
}

Result<core::DuplicatesStatus> get_duplicates_status(const DuplicatesJob& job) {
  return job.status();
}

} // namespace cindral::cmd
