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

// While the main thread is busy, a job's statuses wait one at a time: the newest replaces the
// one before, one push is posted for them, and each job keeps its own.
TEST(JobEvents, OnlyTheNewestStatusOfEachJobWaits) {
  LatestStatuses latest;
  EXPECT_TRUE(latest.put("explore", R"({"entries":1})"));
  EXPECT_FALSE(latest.put("explore", R"({"entries":2})"));
  EXPECT_TRUE(latest.put("duplicates", R"({"state":"running"})"));
  EXPECT_FALSE(latest.put("explore", R"({"state":"done"})"));
  EXPECT_EQ(latest.take("explore"), R"({"state":"done"})");
  EXPECT_EQ(latest.take("explore"), std::nullopt);
  EXPECT_TRUE(latest.put("explore", R"({"state":"running"})"));
  EXPECT_EQ(latest.take("duplicates"), R"({"state":"running"})");
  EXPECT_EQ(latest.take("explore"), R"({"state":"running"})");
}

} // namespace
} // namespace cindral::shell
