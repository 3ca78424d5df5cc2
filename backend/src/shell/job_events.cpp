// The event script. JSON text is a valid JavaScript literal (line and paragraph separators
// included, since ES2019), so the status goes in as written; the job's name is written as JSON
// too, never spliced in raw.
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

} // namespace cindral::shell
