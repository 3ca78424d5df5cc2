// The verified-duplicates commands as the window runs them: the dispatcher with the run's record
// and its jobs, the verification running as a long job held at a gate until the test opens it,
// its statuses pushed as the page gets them.
#include "commands/dispatch.hpp"
#include "support/disk_usage.hpp"
#include "support/job_pushes.hpp"
#include "support/temp_tree.hpp"

#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace cindral::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// home/data: 3 × 5000 bytes in a/, b/, c/ (group 1); 2 × 3000 bytes, x.txt and y.txt (group 2).
struct DuplicatesJobWindow {
  TempTree tree;
  std::string home = tree.dir("home");
  std::string root = tree.dir("home/data");
  core::Env env = env_for_home(home);
  std::string five = std::string(5000, 'f');
  Gate gate;
  Pushes pushes{"duplicates"};
  // Set by a test to stop the run when the second size class is about to be read.
  bool stop_after_first_class = false;
  // The size of the first file the hook saw while stopping was armed; 0 means none yet.
  std::uint64_t first_size = 0;
  cmd::ReportedItems reported;
  // Jobs built with the test's push sink and a duplicate runner of the test's own, which wraps
  // find_verified_duplicates.
  cmd::Jobs jobs{pushes.sink(), core::build_index, cmd::LongJob::kPublishPeriod,
                 [this](const std::string& root, const core::DuplicateScanOptions& options,
                        core::DuplicateScanProgress& progress) {
                   // The run waits at gate.pass() before scanning, so statuses read just after
                   // start still say running.
                   gate.pass();
                   // A copy of the options, so the hook and thread count set here apply only to
                   // this run.
                   auto held = options;
                   held.threads = 1; // one size class after the other, so a stop falls between
                   held.before_read = [this, &progress](core::DuplicateStage,
                                                        std::string_view path) {
                     struct stat st {};
                     // Does nothing while stopping is not armed or when the path cannot be
                     // lstat'ed, for example after it has been removed.
                     if (!stop_after_first_class || lstat(std::string(path).c_str(), &st) != 0) {
                       return;
                     }
                     const auto size = static_cast<std::uint64_t>(st.st_size);
                     // The first path seen fixes the first size class. The first path of a
                     // different size stops the job, and stop() must reach the scan's own
                     // progress.stop.
                     if (first_size == 0) {
                       first_size = size;
                     } else if (size != first_size) {
                       jobs.duplicates.stop();
                       EXPECT_TRUE(progress.stop.load());
                     }
                   };
                   return core::find_verified_duplicates(root, held, progress);
                 }};

  DuplicatesJobWindow() {
    for (const char* folder : {"a", "b", "c"}) {
      tree.text_file("home/data/" + std::string(folder) + "/one.bin", five);
    }
    tree.text_file("home/data/x.txt", std::string(3000, 'x'));
    tree.text_file("home/data/y.txt", std::string(3000, 'x'));
  }
  std::string at(const std::string& relative) const { return tree.path("home/data/" + relative); }

  // Dispatches with the window's record and jobs. Returns the parsed answer, or a null json when
  // the call failed.
  json call(const std::string& name, const json& args) {
    auto answer = cmd::dispatch(name, args, env, &reported, &jobs);
    EXPECT_TRUE(answer.has_value()) << name;
    EXPECT_TRUE(answer->ok()) << name << ": " << answer->error().text;
    return answer->ok() ? json::parse(answer->value()) : json();
  }
  // Returns the error text, or "" when the call unexpectedly succeeded.
  std::string error(const std::string& name, const json& args) {
    auto answer = cmd::dispatch(name, args, env, &reported, &jobs);
    EXPECT_TRUE(answer.has_value()) << name;
    EXPECT_FALSE(answer->ok()) << name << ": " << answer->value();
    return answer->ok() ? "" : answer->error().text;
  }
  json start(std::uint64_t min_size = 1) {
    return call("start_duplicates", {{"rootPath", root}, {"minSize", min_size}});
  }
};

TEST(DuplicatesJob, FromNoRunThroughVerificationToListingAndTrashing) {
  DuplicatesJobWindow w;
  // Before any run, the status reads idle with every count at zero.
  const auto idle =
      cmd::dispatch("get_duplicates_status", json::object(), w.env, &w.reported, &w.jobs);
  ASSERT_TRUE(idle && idle->ok());
  EXPECT_EQ(idle->value(),
            R"({"state":"idle","root":"","min_size":0,"files":0,"files_hashed":0,)"
            R"("bytes_to_hash":0,"bytes_hashed":0,"current_file":"","skipped":0,"groups":0,)"
            R"("wasted_space":0,"elapsed_ms":0,"complete":false,"error":""})");
  EXPECT_EQ(w.error("list_verified_duplicates", json::object()),
            "No duplicate verification has run");
  EXPECT_EQ(w.error("trash_verified_duplicates", {{"paths", {w.at("x.txt")}}}),
            "No duplicate verification has run");

  // The gate is still closed, so the run is held and both listing and trashing refuse.
  const auto started = w.start();
  EXPECT_EQ(started["state"], "running");
  EXPECT_EQ(started["root"], w.root);
  EXPECT_EQ(started["min_size"], 1);
  EXPECT_EQ(w.error("list_verified_duplicates", json::object()),
            "The duplicate verification is still running");
  EXPECT_EQ(w.error("trash_verified_duplicates", {{"paths", {w.at("x.txt")}}}),
            "The duplicate verification is still running");
  w.gate.open();

  // Waits for the final status pushed for this root.
  const auto end = w.pushes.wait_end(w.root);
  EXPECT_EQ(end["state"], "done");
  EXPECT_EQ(end["complete"], true);
  EXPECT_EQ(end["files"], 5);
  EXPECT_EQ(end["files_hashed"], 5);
  EXPECT_EQ(end["bytes_hashed"], end["bytes_to_hash"]);
  EXPECT_EQ(end["groups"], 2);
  // 13000 = 2 × 5000 extra copies in group 1, plus 3000 for the extra copy in group 2.
  EXPECT_EQ(end["wasted_space"], 13000);
  EXPECT_EQ(end["current_file"], "");
  EXPECT_EQ(w.call("get_duplicates_status", json::object()), end);

  // Not yet listed: the record refuses, whatever the result holds.
  const auto unlisted = w.call("trash_verified_duplicates", {{"paths", {w.at("x.txt")}}});
  EXPECT_EQ(unlisted["deleted_count"], 0);
  EXPECT_NE(unlisted["errors"][0].get<std::string>().find("refused: not among the items found"),
            std::string::npos);
  EXPECT_TRUE(w.tree.exists("home/data/x.txt"));

  const auto listed = w.call("list_verified_duplicates", json::object());
  EXPECT_EQ(listed["complete"], true);
  ASSERT_EQ(listed["groups"].size(), 2U);
  // Group 1 holds the three 5000-byte copies; files[1] is b/one.bin, between a and c.
  EXPECT_EQ(listed["groups"][0]["id"], 1);
  EXPECT_EQ(listed["groups"][0]["count"], 3);
  struct stat copy {};
  ASSERT_EQ(lstat(w.at("b/one.bin").c_str(), &copy), 0);
  // disk_size is st_blocks × 512, the space the copy takes on disk.
  EXPECT_EQ(listed["groups"][0]["files"][1],
            (json{{"path", w.at("b/one.bin")},
                  {"name", "one.bin"},
                  {"folder", w.at("b")},
                  {"modified", listed["groups"][0]["files"][1]["modified"]},
                  {"size", 5000},
                  {"disk_size", static_cast<std::uint64_t>(copy.st_blocks) * 512}}));
  // After listing, the copy c/one.bin can be revealed without refusal.
  EXPECT_FALSE(w.reported.refusal(core::Reported::revealable_item, w.at("c/one.bin")));

  // Expected to be moved to the trash: the disk usage of a and b.
  const std::uint64_t blocks = du_bytes(w.at("a/one.bin")) + du_bytes(w.at("b/one.bin"));
  const auto moved =
      w.call("trash_verified_duplicates",
             {{"paths", {w.at("a/one.bin"), w.at("b/one.bin"), w.at("x.txt"), w.at("y.txt")}}});
  // a and b are moved to the trash. x.txt and y.txt, all of group 2, come back refused and stay on
  // disk.
  EXPECT_EQ(moved["deleted_count"], 2);
  EXPECT_EQ(moved["freed_space"], 0); // moved to the trash: nothing freed yet
  EXPECT_EQ(moved["moved_to_trash"], blocks);
  ASSERT_EQ(moved["errors"].size(), 2U) << moved.dump();
  const json kinds = {"gone", "gone", "refused", "refused"};
  ASSERT_EQ(moved["outcomes"].size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(moved["outcomes"][i]["kind"], kinds[i]) << i;
  }
  // A refused outcome carries the same message as its entry in errors.
  EXPECT_EQ(moved["outcomes"][2]["message"], moved["errors"][0]);
  EXPECT_FALSE(w.tree.exists("home/data/a/one.bin"));
  // c, the remaining copy of group 1, is left with its bytes unchanged.
  EXPECT_EQ(w.tree.read("home/data/c/one.bin"), w.five);
  EXPECT_TRUE(w.tree.exists("home/data/x.txt"));
  EXPECT_TRUE(w.tree.exists("home/data/y.txt"));

  const auto after = w.call("list_verified_duplicates", json::object());
  // Group 1 is gone from the result, while group 2 keeps its id of 2.
  ASSERT_EQ(after["groups"].size(), 1U);
  EXPECT_EQ(after["groups"][0]["id"], 2);
  const auto status = w.call("get_duplicates_status", json::object());
  EXPECT_EQ(status["groups"], 1);
  // Only group 2's 3000 bytes remain as waste.
  EXPECT_EQ(status["wasted_space"], 3000);
  // The last copy of group 1 was listed, but is no copy of the result any more.
  const auto last = w.call("trash_verified_duplicates", {{"paths", {w.at("c/one.bin")}}});
  EXPECT_EQ(last["deleted_count"], 0);
  EXPECT_EQ(w.tree.read("home/data/c/one.bin"), w.five);
}

TEST(DuplicatesJob, StopKeepsTheGroupsVerifiedBeforeIt) {
  DuplicatesJobWindow w;
  // Arms the hook so the run stops when the second size class is reached.
  w.stop_after_first_class = true;
  w.gate.open();
  w.start();
  const auto stopped = w.pushes.wait_end(w.root);
  EXPECT_EQ(stopped["state"], "stopped");
  EXPECT_EQ(stopped["complete"], false);
  const auto listed = w.call("list_verified_duplicates", json::object());
  EXPECT_EQ(listed["complete"], false);
  // The class read first is whole; the one the stop fell on is left out, not guessed.
  ASSERT_EQ(listed["groups"].size(), 1U);
  const auto& group = listed["groups"][0];
  EXPECT_EQ(group["size"], w.first_size);
  // The class read first decides the count: 3 copies for 5000 bytes, 2 for 3000.
  EXPECT_EQ(group["count"], w.first_size == 5000 ? 3 : 2);
  EXPECT_EQ(stopped["groups"], 1);

  // Its groups can be acted on like those of a finished run.
  const auto first = group["files"][0]["path"];
  // Trashing one copy of the kept group works as it would after a finished run.
  EXPECT_EQ(w.call("trash_verified_duplicates", {{"paths", {first}}})["deleted_count"], 1);

  // Starting again replaces the stopped result.
  w.stop_after_first_class = false;
  // Folder c holds one file, so this run finds no groups, and its result replaces the stopped one.
  w.call("start_duplicates", {{"rootPath", w.at("c")}, {"minSize", 1}});
  const auto done = w.pushes.wait_end(w.at("c"));
  EXPECT_EQ(done["state"], "done");
  EXPECT_EQ(done["groups"], 0);
  EXPECT_TRUE(w.call("list_verified_duplicates", json::object())["groups"].empty());
}

TEST(DuplicatesJob, MinimumSizeLeavesSmallerFilesOut) {
  DuplicatesJobWindow w;
  w.gate.open();
  // A minimum of 4000 leaves out the two 3000-byte files, leaving 3 files and 1 group.
  w.start(4000);
  const auto end = w.pushes.wait_end(w.root);
  EXPECT_EQ(end["min_size"], 4000);
  EXPECT_EQ(end["files"], 3);
  EXPECT_EQ(end["groups"], 1);
}

TEST(DuplicatesJob, BadRootsAndArgumentsAreRefusedAndTheResultKept) {
  DuplicatesJobWindow w;
  w.gate.open();
  w.start();
  w.pushes.wait_end(w.root);
  // The OS errors are shown with the root they concern; minSize must be 1 or more, and both keys
  // are required.
  const std::pair<json, std::string> cases[] = {
      {{{"rootPath", w.at("x.txt")}, {"minSize", 1}},
       "Cannot verify duplicates in " + w.at("x.txt") + ": Not a directory (os error 20)"},
      {{{"rootPath", w.at("none")}, {"minSize", 1}},
       "Cannot verify duplicates in " + w.at("none") + ": No such file or directory (os error 2)"},
      {{{"rootPath", w.root}, {"minSize", 0}},
       "invalid args `minSize` for command `start_duplicates`: invalid value: integer `0`, "
       "expected an integer from 1 to 18446744073709551615"},
      {{{"rootPath", w.root}},
       "invalid args `minSize` for command `start_duplicates`: command start_duplicates missing "
       "required key minSize"},
      {{{"minSize", 1}},
       "invalid args `rootPath` for command `start_duplicates`: command "
       "start_duplicates missing required key rootPath"},
  };
  for (const auto& [args, error] : cases) {
    EXPECT_EQ(w.error("start_duplicates", args), error);
  }
  // paths must be an array; a single string is refused.
  EXPECT_EQ(w.error("trash_verified_duplicates", {{"paths", w.at("x.txt")}}),
            "invalid args `paths` for command `trash_verified_duplicates`: invalid type: string, "
            "expected a sequence");
  // None of the refused calls touched the finished result.
  EXPECT_EQ(w.call("get_duplicates_status", json::object())["state"], "done");
  EXPECT_EQ(w.call("list_verified_duplicates", json::object())["groups"].size(), 2U);
}

TEST(DuplicatesJob, WithoutTheWindowTheyAnswerWhereTheyRun) {
  TempTree tree;
  const auto env = env_for_home(tree.dir("home"));
  // Without the record and jobs, each command refuses and points to the terminal tool.
  for (const char* name : {"start_duplicates", "stop_duplicates", "get_duplicates_status",
                           "list_verified_duplicates", "trash_verified_duplicates"}) {
    auto answer =
        cmd::dispatch(name, {{"rootPath", tree.root()}, {"minSize", 1}, {"paths", {}}}, env);
    ASSERT_TRUE(answer.has_value()) << name;
    ASSERT_FALSE(answer->ok()) << name;
    EXPECT_EQ(answer->error().text,
              std::string(name) + " runs only in the window; from a terminal, use `cindral-cli "
                                  "duplicates DIR`");
  }
}

} // namespace
} // namespace cindral::test
