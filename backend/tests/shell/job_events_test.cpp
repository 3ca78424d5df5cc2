// The script that hands a job's status to the page as a "cindral:job" event.
#include "shell/job_events.hpp"

#include <gtest/gtest.h>

namespace cindral::shell {
namespace {

TEST(JobEvents, TheStatusGoesInAsAnObjectAndTheNameAsAString) {
  EXPECT_EQ(job_event_script("explore", R"({"state":"running","root":"/h/\u2028"})"),
            R"(window.dispatchEvent(new CustomEvent("cindral:job", {detail: {job: "explore", )"
            R"(status: {"state":"running","root":"/h/\u2028"}}}));)");
  // A name is never spliced in as script.
  EXPECT_EQ(job_event_script("a\"});alert(1);//", "{}"),
            R"(window.dispatchEvent(new CustomEvent("cindral:job", {detail: {job: )"
            R"("a\"});alert(1);//", status: {}}}));)");
}

} // namespace
} // namespace cindral::shell
