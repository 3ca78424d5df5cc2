// Long jobs' progress to the page: the jobs publish on threads of their own; each job's newest
// status hops to the main thread and is dispatched in the page as a "cindral:job" event, only
// while the view shows the app's own page.
#include "shell/host.hpp"
#include "shell/job_events.hpp"
#include "shell/navigation.hpp"

#include <string>
#include <utility>

namespace cindral::shell {
namespace {

void push(Host& host, const std::string& script) {
  if (host.view == nullptr) {
    return; // the view is gone with the window
  }
  const char* uri = webkit_web_view_get_uri(host.view);
  if (uri == nullptr || !is_app_uri(uri)) {
    return;
  }
  webkit_web_view_evaluate_javascript(host.view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

std::shared_ptr<cmd::Jobs> make_window_jobs(Host& host, MainThreadPoster to_main) {
  auto latest = std::make_shared<LatestStatuses>();
  return std::make_shared<cmd::Jobs>([&host, latest, to_main = std::move(to_main)](
                                         std::string_view job, const std::string& status) {
    if (!latest->put(job, status)) {
      return; // a push is on its way and will carry this status
    }
    to_main([&host, latest, name = std::string(job)] {
      if (auto newest = latest->take(name)) {
        push(host, job_event_script(name, *newest));
      }
    });
  });
}

} // namespace cindral::shell
