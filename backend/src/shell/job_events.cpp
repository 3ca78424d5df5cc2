// The event script. JSON text is a valid JavaScript literal (line and paragraph separators
// included, since ES2019), so the status goes in as written; the job's name is written as JSON
// too, never spliced in raw. Statuses waiting for the main thread are kept one per job.
#include "shell/job_events.hpp"

#include <nlohmann/json.hpp>

namespace cindral::shell {

std::string job_event_script(std::string_view job, std::string_view status) {
  const auto quoted = [](std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  std::string script = "window.dispatchEvent(new CustomEvent(";
  script.append(quoted(kJobEventName)).append(", {detail: {job: ").append(quoted(job));
  script.append(", status: ").append(status).append("}}));");
  return script;
}

bool LatestStatuses::put(std::string_view job, std::string status) {
  const std::lock_guard lock(mutex_);
  auto [at, added] = waiting_.try_emplace(std::string(job), std::move(status));
  if (!added) {
    at->second = std::move(status);
  }
  return added;
}

std::optional<std::string> LatestStatuses::take(std::string_view job) {
  const std::lock_guard lock(mutex_);
  auto at = waiting_.find(job);
  if (at == waiting_.end()) {
    return std::nullopt;
  }
  std::string status = std::move(at->second);
  waiting_.erase(at);
  return status;
}

} // namespace cindral::shell
