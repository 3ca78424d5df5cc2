// The host's pushes to the page: a long job's status as a "cindral:job" event on window, which
// the page's bridge turns into onJobProgress calls. No GTK or WebKit here.
#pragma once

#include <string>
#include <string_view>

namespace cindral::shell {

inline constexpr std::string_view kJobEventName = "cindral:job";

// The script that dispatches the event with detail {job, status}. `status` is the job's status
// as compact JSON, which the script carries as an object literal.
std::string job_event_script(std::string_view job, std::string_view status);

} // namespace cindral::shell
