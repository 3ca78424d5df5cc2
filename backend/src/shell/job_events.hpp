// The host's pushes to the page: a long job's status as a "cindral:job" event on window, which
// the page's bridge turns into onJobProgress calls. No GTK or WebKit here.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace cindral::shell {

inline constexpr std::string_view kJobEventName = "cindral:job";

// The script that dispatches the event with detail {job, status}. `status` is the job's status
// as compact JSON, which the script carries as an object literal.
std::string job_event_script(std::string_view job, std::string_view status);

// The newest status of each job that is not yet pushed. A job publishes several times a second
// from its own threads; while the main thread is busy only each job's newest status waits for it,
// so the pushes never pile up, and the last one (the job's end) is never lost.
class LatestStatuses {
public:
  // Keeps `status` as the job's newest. True when none was waiting: the caller then posts one
  // push, which takes whatever is newest by the time it runs.
  bool put(std::string_view job, std::string status);
  // The job's newest status, taken; none when it was taken already.
  std::optional<std::string> take(std::string_view job);

private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> waiting_;
};

} // namespace cindral::shell
