// The window's history commands through the dispatcher, on a fixture home whose history lives in
// the fixture: explore builds kept as snapshots and compared (by id and with the index at hand,
// drilled into one folder), a scan file opened read-only and never kept, a recording that fails
// told once without failing the build, drive points at most once an hour and their trend, the
// overview's growth line, forgetting; and bad input answered with an error, never a crash.
#include "commands/commands.hpp"
#include "commands/dispatch.hpp"
#include "commands/history.hpp"
#include "support/job_pushes.hpp"
#include "support/temp_tree.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cindral::test {
namespace {

using nlohmann::json;
using std::chrono::hours;

constexpr std::uint64_t kMiB = 1024 * 1024;
const auto kStart = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

// Real bytes, so that disk sizes follow.
void write_history_bytes(TempTree& tree, const std::string& relative, std::size_t size) {
  tree.text_file(relative, std::string(size, 'h'));
}

// The store this system can open, or why the test cannot run (Wine has no winsqlite3.dll).
std::optional<std::string> store_missing(const core::Env& env) {
  auto store = cmd::open_history(env.places, nullptr);
  if (!store) {
    return store.error().text;
  }
  return std::nullopt;
}

#define SKIP_WITHOUT_STORE(env)                                                                    \
  if (const auto missing = store_missing(env)) {                                                   \
    GTEST_SKIP() << *missing;                                                                      \
  }

struct Home {
  TempTree tree;
  std::string home = tree.dir("home");
  std::string root = tree.dir("home/data");

  Home() {
    write_history_bytes(tree, "home/data/docs/a.txt", 2000);
    write_history_bytes(tree, "home/data/media/b.bin", 300000);
  }
  core::Env env(std::chrono::system_clock::time_point now = kStart) const {
    auto env = env_for_home(home, now);
    env.places.state_home = tree.path("state");
#ifdef _WIN32
    env.places.cache_home = tree.path("state"); // where that system keeps the history
#endif
    return env;
  }
  std::string at(const std::string& relative) const {
    return root + "/" + relative;
  }
};

// One run of the window: its record of reported items, its jobs, and the statuses pushed.
struct Window {
  explicit Window(core::Env environment) : env(std::move(environment)) {}

  json call(const std::string& name, const json& args = json::object()) {
    auto answer = cmd::dispatch(name, args, env, &reported, &jobs);
    EXPECT_TRUE(answer.has_value()) << name;
    EXPECT_TRUE(answer && answer->ok()) << name << ": " << (answer ? answer->error().text : "");
    return answer && answer->ok() ? json::parse(answer->value()) : json();
  }
  std::string error(const std::string& name, const json& args = json::object()) {
    auto answer = cmd::dispatch(name, args, env, &reported, &jobs);
    EXPECT_TRUE(answer.has_value()) << name;
    EXPECT_TRUE(answer && !answer->ok()) << name << ": " << (answer ? answer->value() : "");
    return answer && !answer->ok() ? answer->error().text : "";
  }
  // Explores `root` and waits for the end of the build.
  json explore(const std::string& root) {
    call("start_explore", {{"rootPath", root}});
    return pushes.wait_end(root);
  }

  core::Env env;
  Pushes pushes{"explore"};
  cmd::ReportedItems reported;
  cmd::Jobs jobs{pushes.sink()};
};

json snapshots_of(Window& w, const std::string& root) {
  return w.call("list_snapshots", {{"root", root}})["snapshots"];
}

json by_path(const json& changes, const std::string& path) {
  for (const auto& change : changes) {
    if (change["path"] == path) {
      return change;
    }
  }
  return json();
}

TEST(HistoryCommands, CompleteBuildsAreKeptAndComparedByIdAndWithTheIndexAtHand) {
  Home h;
  SKIP_WITHOUT_STORE(h.env());
  Window first(h.env());
  const auto built = first.explore(h.root);
  ASSERT_EQ(built["state"], "done");
  const auto one = snapshots_of(first, h.root);
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(one[0]["root"], h.root);
  EXPECT_EQ(one[0]["disk"], built["disk_bytes"]);
  EXPECT_EQ(one[0]["apparent"], built["bytes"]);
  EXPECT_EQ(one[0]["entries"], built["entries"]);
  EXPECT_EQ(one[0]["time"], "2027-01-15T08:00:00");

  write_history_bytes(h.tree, "home/data/media/sub/c.bin", 2 * kMiB);
  std::filesystem::remove_all(h.at("docs"));
  Window second(h.env(kStart + hours(1)));
  second.explore(h.root);
  const auto two = snapshots_of(second, h.root);
  ASSERT_EQ(two.size(), 2U);
  EXPECT_EQ(two[1]["id"], one[0]["id"]); // newest first

  const json ids = {{"root", h.root}, {"from", one[0]["id"]}, {"to", two[0]["id"]}};
  const auto by_ids = second.call("get_changes", ids);
  EXPECT_EQ(by_ids["from"]["id"], one[0]["id"]);
  EXPECT_EQ(by_ids["to"]["root"], h.root);
  EXPECT_EQ(by_path(by_ids["changes"], h.at("media/sub"))["status"], "new");
  EXPECT_EQ(by_path(by_ids["changes"], h.at("docs"))["status"], "gone");
  EXPECT_EQ(by_path(by_ids["changes"], h.at("media"))["status"], "grew");
  EXPECT_EQ(by_path(by_ids["changes"], h.root)["disk_delta"].get<std::int64_t>(),
            two[0]["disk"].get<std::int64_t>() - one[0]["disk"].get<std::int64_t>());

  // The index at hand is the newer build: the same changes, without an id.
  const auto with_now =
      second.call("get_changes", {{"root", h.root}, {"from", one[0]["id"]}, {"to", "now"}});
  EXPECT_TRUE(with_now["to"]["id"].is_null());
  EXPECT_EQ(with_now["changes"], by_ids["changes"]);

  // Drilled into media/: only its subtree; a depth of 0 leaves the folder alone.
  auto drilled = ids;
  drilled["folder"] = h.at("media");
  const auto drilled_changes = second.call("get_changes", drilled);
  for (const auto& change : drilled_changes["changes"]) {
    EXPECT_EQ(change["path"].get<std::string>().rfind(h.at("media"), 0), 0U) << change;
  }
  drilled["depth"] = 0;
  EXPECT_EQ(second.call("get_changes", drilled)["changes"].size(), 1U);

  // The other direction, and forgetting it all.
  const auto back =
      second.call("get_changes", {{"root", h.root}, {"from", two[0]["id"]}, {"to", one[0]["id"]}});
  EXPECT_EQ(by_path(back["changes"], h.at("media/sub"))["status"], "gone");
  EXPECT_EQ(second.call("forget_history"), json::object());
  EXPECT_EQ(snapshots_of(second, h.root).size(), 0U);
}

TEST(HistoryCommands, BadInputIsAnsweredWithAnError) {
  Home h;
  Window w(h.env());
  struct Case {
    std::string command;
    json args;
    std::string error_part;
  };
  const Case cases[] = {
      {"get_changes", {{"from", 1}, {"to", 2}}, "missing required key root"},
      {"get_changes", {{"root", h.root}, {"from", "later"}, {"to", "now"}}, "`later`"},
      {"get_changes", {{"root", h.root}, {"from", -1}, {"to", "now"}}, "`from`"},
      {"get_changes", {{"root", h.root}, {"from", 0.5}, {"to", "now"}}, "`from`"},
      {"get_changes", {{"root", h.root}, {"from", "now"}, {"to", json::array()}}, "`to`"},
      {"get_changes", {{"root", h.root}, {"from", "now"}, {"to", "now"}, {"depth", -3}}, "depth"},
      {"get_changes",
       {{"root", h.root}, {"from", "now"}, {"to", "now"}, {"folder", h.tree.root()}},
       " is not in " + h.root},
      {"get_changes", {{"root", h.root}, {"from", "now"}, {"to", "now"}}, "No explore index of"},
      {"list_snapshots", {{"root", 5}}, "`root`"},
      {"get_drive_trend", json::object(), "drive"},
      {"open_scan_file", {{"path", h.tree.path("no-such.json")}}, "no-such.json"},
      {"open_scan_file", {{"path", h.root}}, "it is a folder"},
      {"get_changes", json::binary({1, 2}), "bytes payload"},
  };
  for (const auto& c : cases) {
    const auto error = w.error(c.command, c.args);
    EXPECT_NE(error.find(c.error_part), std::string::npos)
        << c.command << " " << c.args << ": " << error;
  }
  if (store_missing(h.env())) {
    return;
  }
  EXPECT_NE(w.error("get_changes", {{"root", h.root}, {"from", 123456}, {"to", "now"}}), "");
  // A snapshot of another root is not compared as this one's.
  w.explore(h.root);
  const auto id = snapshots_of(w, h.root)[0]["id"];
  EXPECT_NE(w.error("get_changes", {{"root", h.at("media")}, {"from", id}, {"to", id}})
                .find("not of " + h.at("media")),
            std::string::npos);
  // From a terminal there is no index at hand, but the snapshots answer.
  auto terminal = cmd::dispatch("get_changes", {{"root", h.root}, {"from", id}, {"to", "now"}},
                                h.env(), nullptr, nullptr);
  ASSERT_TRUE(terminal && !terminal->ok());
  EXPECT_EQ(terminal->error().text, "No explore index of " + h.root);
  auto listed = cmd::dispatch("list_snapshots", json::object(), h.env(), nullptr, nullptr);
  ASSERT_TRUE(listed && listed->ok()) << listed->error().text;
  EXPECT_EQ(json::parse(listed->value())["snapshots"].size(), 1U);
}

TEST(HistoryCommands, AScanFileOpensReadOnlyAndIsNeverKept) {
  Home h;
  const auto file = h.tree.text_file(
      "server.json",
      R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},)"
      R"([{"name":"/srv/data","asize":4096,"dsize":4096},{"name":"a.bin","asize":100,"dsize":4096},)"
      R"([{"name":"sub","asize":4096,"dsize":4096},{"name":"b.bin","asize":200,"dsize":4096}]]])");
  Window w(h.env());
  const auto started = w.call("open_scan_file", {{"path", file}});
  EXPECT_EQ(started["from_file"], true);
  const auto end = w.pushes.wait_end("/srv/data");
  ASSERT_EQ(end["state"], "done") << end;
  EXPECT_EQ(end["from_file"], true);
  EXPECT_EQ(end["bytes"], 4096 + 100 + 4096 + 200);

  const auto listed = w.call("list_explore_folder", {{"path", "/srv/data"},
                                                     {"sizeMode", "apparent"},
                                                     {"offset", 0},
                                                     {"limit", 10},
                                                     {"depth", 1}});
  EXPECT_EQ(listed["from_file"], true);
  ASSERT_EQ(listed["children"].size(), 2U);
  // Nothing listed from a file is acted on here, whatever this system holds at those paths.
  EXPECT_EQ(w.error("trash_explore_item", {{"path", "/srv/data/a.bin"}}),
            "This tree was read from a file");
  for (const auto& child : listed["children"]) {
    EXPECT_EQ(w.error("open_in_explorer", {{"path", child["path"]}}),
              "This tree was read from a file");
  }
  EXPECT_EQ(w.error("open_in_explorer", {{"path", "/srv/data"}}), "This tree was read from a file");

  if (store_missing(h.env())) {
    return;
  }
  EXPECT_EQ(w.call("list_snapshots")["snapshots"].size(), 0U);
  // It compares with a snapshot of the same root, as the index at hand.
  const auto changes =
      w.call("get_changes", {{"root", "/srv/data"}, {"from", "now"}, {"to", "now"}});
  EXPECT_TRUE(changes["changes"].empty());
  EXPECT_EQ(changes["to"]["root"], "/srv/data");
}

TEST(HistoryCommands, ARecordingThatFailsIsToldOnceAndTheBuildStillEnds) {
  Home h;
  auto env = h.env();
  // A file where the store's folder would be: nothing can be kept.
  h.tree.text_file("state", "in the way");
  Window w(env);
  const auto end = w.explore(h.root);
  EXPECT_EQ(end["state"], "done");
  EXPECT_EQ(end["complete"], true);
  const auto told = w.call("get_history_notice")["notice"].get<std::string>();
  EXPECT_NE(told.find("not kept in the history"), std::string::npos) << told;
  EXPECT_EQ(w.call("get_history_notice")["notice"], "");
  EXPECT_EQ(h.tree.read("state"), "in the way");
}

TEST(HistoryCommands, DrivePointsAtMostHourlyMakeATrend) {
  Home h;
  SKIP_WITHOUT_STORE(h.env());
  // Free space falls by 10 GB a day from 100 GB.
  const auto at = [&](std::chrono::hours later, std::uint64_t free) {
    auto env = h.env(kStart + later);
    env.system.local_drives = [free]() -> core::Result<std::vector<core::LocalDrive>> {
      return std::vector<core::LocalDrive>{{"/", "root", "ext4", 500'000'000'000, free}};
    };
    return env;
  };
  constexpr std::uint64_t kGB = 1'000'000'000;
  Window w(at(hours(0), 100 * kGB));
  const struct {
    std::chrono::hours later;
    std::uint64_t free;
  } calls[] = {
      {hours(0), 100 * kGB}, {hours(0), 99 * kGB}, {hours(24), 90 * kGB}, {hours(48), 80 * kGB}};
  for (const auto& call : calls) {
    w.env = at(call.later, call.free);
    ASSERT_EQ(w.call("get_drives").size(), 1U);
  }
  const auto trend = w.call("get_drive_trend", {{"drive", "/"}});
  EXPECT_EQ(trend["points"], 3); // the second call, in the same hour, kept nothing
  ASSERT_TRUE(trend["days_until_full"].is_number()) << trend;
  EXPECT_NEAR(trend["days_until_full"].get<double>(), 8.0, 0.5);
  EXPECT_EQ(w.call("get_drive_trend", {{"drive", "D:"}}),
            json::parse(R"({"days_until_full":null,"points":0})"));
}

TEST(HistoryCommands, TheGrowthSummaryComparesTheHomeWithADayBefore) {
  Home h;
  SKIP_WITHOUT_STORE(h.env());
  Window first(h.env());
  EXPECT_EQ(
      first.call("get_growth_summary"),
      json({{"since", nullptr}, {"root", h.home}, {"disk_delta", 0}, {"folders", json::array()}}));
  first.explore(h.home);
  write_history_bytes(h.tree, "home/data/media/more.bin", 3 * kMiB);
  Window later(h.env(kStart + hours(12)));
  later.explore(h.home);
  EXPECT_TRUE(later.call("get_growth_summary")["since"].is_null()) << "not a day apart";
  Window next_day(h.env(kStart + hours(30)));
  next_day.explore(h.home);
  const auto summary = next_day.call("get_growth_summary");
  EXPECT_EQ(summary["since"], "2027-01-15T08:00:00");
  EXPECT_EQ(summary["root"], h.home);
  EXPECT_GT(summary["disk_delta"].get<std::int64_t>(), 3 * static_cast<std::int64_t>(kMiB) - 1);
  ASSERT_GE(summary["folders"].size(), 1U);
  EXPECT_EQ(summary["folders"][0]["path"], h.root);
}

} // namespace
} // namespace cindral::test
