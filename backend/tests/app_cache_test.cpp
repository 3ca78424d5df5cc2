// clean_app_cache: folders emptied and kept, links deleted as links, the bytes freed as du and
// stat see them (at any depth, hard links at their last name), the folder given twice, the
// refusals (a file, a link given as the folder), and what became of each folder asked.
#include "commands/commands.hpp"
#include "support/disk_usage.hpp"
#include "support/file_flags.hpp"
#include "support/temp_tree.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::test {
namespace {

struct AppCacheFixture {
  TempTree tree;
  core::Env env = env_for_home(tree.path("home"));
  core::DeleteResult clean(std::vector<std::string> paths) {
    auto r = cmd::clean_app_cache({std::move(paths)}, env);
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : core::DeleteResult{};
  }
};

TEST(CleanAppCache, EmptyListAnswersZeros) {
  AppCacheFixture f;
  auto r = f.clean({});
  EXPECT_EQ(r.freed_space, 0U);
  EXPECT_EQ(r.deleted_count, 0U);
  EXPECT_TRUE(r.errors.empty());
}

TEST(CleanAppCache, EmptiesKeepsTheFolderAndNeverFollowsLinks) {
  AppCacheFixture f;
  f.tree.text_file("cache/a", std::string(100, 'a'));
  f.tree.text_file("cache/sub/b", std::string(20, 'b'));
  const std::string read_only = f.tree.text_file("cache/sub/read-only", "r-o");
  chmod(read_only.c_str(), 0444);
  f.tree.text_file("outside/keep.txt", "outside bytes");
  f.tree.symlink(f.tree.path("outside"), "cache/link");
  std::string deep = "cache";
  for (int i = 0; i < 9; ++i) {
    deep += "/d";
  }
  f.tree.text_file(deep + "/beyond-depth-8", std::string(5000, 'd'));
  // A file that keeps another name outside frees nothing by losing this one.
  f.tree.text_file("cache/linked", std::string(50000, 'l'));
  ASSERT_EQ(link(f.tree.path("cache/linked").c_str(), f.tree.path("outside/linked").c_str()), 0);
  const std::string cache = f.tree.path("cache");
  const std::uint64_t going =
      du_bytes(cache) - allocated_bytes(cache) - allocated_bytes(f.tree.path("cache/linked"));
  auto r = f.clean({cache, cache, f.tree.path("missing")});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.deleted_count, 2U);
  EXPECT_EQ(r.freed_space, going); // the file nine levels down too
  EXPECT_TRUE(std::filesystem::is_directory(cache));
  EXPECT_TRUE(std::filesystem::is_empty(cache));
  EXPECT_EQ(f.tree.read("outside/keep.txt"), "outside bytes");
  EXPECT_EQ(link_count(f.tree.path("outside/linked")), 1U);
}

TEST(CleanAppCache, RefusesAFileAndALinkGivenAsTheFolder) {
  AppCacheFixture f;
  const std::string file = f.tree.text_file("file", "file bytes");
  f.tree.text_file("target/keep", "target bytes");
  const std::string link = f.tree.symlink(f.tree.path("target"), "link");
  auto r = f.clean({file, link});
  EXPECT_EQ(r.deleted_count, 0U);
  const std::vector<std::string> errors = {file + ": Not a directory (os error 20)",
                                           link +
                                               ": Too many levels of symbolic links (os error 40)"};
  EXPECT_EQ(r.errors, errors);
  EXPECT_EQ(f.tree.read("file"), "file bytes");
  EXPECT_EQ(f.tree.read("target/keep"), "target bytes");
}

// A folder that was emptied as far as it could be counts as cleaned and names what stayed,
// whatever the names inside look like: one that, joined to a folder given with a trailing
// separator, reads like an error about the folder itself is no failure of the folder.
TEST(CleanAppCache, AFolderWithAnEntryThatStaysIsStillCleaned) {
  struct Case {
    const char* name;
    const char* after_folder;
  };
  for (const Case c : {Case{"stuck", ""}, Case{": stuck", "/"}, Case{": stuck", ""}}) {
    AppCacheFixture f;
    const std::string stuck = f.tree.text_file(std::string("cache/") + c.name, "kept bytes");
    if (!set_immutable(stuck, true)) {
      GTEST_SKIP() << "no immutable flag on this file system";
    }
    const std::string folder = f.tree.path("cache") + c.after_folder;
    auto r = f.clean({folder});
    set_immutable(stuck, false);
    EXPECT_EQ(r.deleted_count, 1U) << folder;
    const std::vector<std::string> errors = {f.tree.path("cache") + "/" + c.name +
                                             ": Operation not permitted (os error 1)"};
    EXPECT_EQ(r.errors, errors);
    EXPECT_EQ(f.tree.read(std::string("cache/") + c.name), "kept bytes");
  }
}

// One outcome per folder asked, in order: emptied whole, not there, not acted on, or partly
// emptied; what is outside the folders, or stayed, is all still there.
TEST(CleanAppCache, EachFolderAnswersWhatBecameOfIt) {
  AppCacheFixture f;
  f.tree.text_file("cache/a", "a");
  f.tree.text_file("unlisted/keep", "never shown");
  f.tree.text_file("stuck/goes", "goes");
  const std::string locked = f.tree.text_file("stuck/locked", "stays");
  const bool can_lock = set_immutable(locked, true);
  f.tree.text_file("target/keep", "target bytes");
  f.tree.symlink(f.tree.path("target"), "link");
  f.env.check_reported = [&](core::Reported,
                             std::string_view target) -> std::optional<std::string> {
    if (target == f.tree.path("unlisted")) {
      return "refused: not among the items found";
    }
    return std::nullopt;
  };
  using Kind = core::OutcomeKind;
  const std::pair<std::string, Kind> cases[] = {
      {f.tree.path("cache"), Kind::gone},
      {f.tree.path("missing"), Kind::missing},
      {"", Kind::missing},
      {f.tree.path("unlisted"), Kind::refused},
      {f.tree.path("link"), Kind::failed},
      {f.tree.path("cache"), Kind::gone},
      {f.tree.path("stuck"), can_lock ? Kind::failed : Kind::gone},
  };
  std::vector<std::string> paths;
  for (const auto& [path, kind] : cases) {
    paths.push_back(path);
  }
  const auto r = f.clean(paths);
  if (can_lock) {
    set_immutable(locked, false);
  }
  ASSERT_EQ(r.outcomes.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& outcome = r.outcomes[i];
    EXPECT_EQ(outcome.path, cases[i].first);
    EXPECT_EQ(outcome.kind, cases[i].second) << cases[i].first << ": " << outcome.message;
    EXPECT_EQ(outcome.message.empty(), outcome.kind == Kind::gone || cases[i].first.empty())
        << cases[i].first << ": " << outcome.message;
  }
  EXPECT_TRUE(std::filesystem::is_empty(f.tree.path("cache")));
  EXPECT_EQ(f.tree.read("unlisted/keep"), "never shown");
  EXPECT_EQ(f.tree.read("target/keep"), "target bytes");
  EXPECT_EQ(f.tree.read("stuck/locked"), "stays");
  EXPECT_FALSE(f.tree.exists("stuck/goes"));
}

} // namespace
} // namespace cindral::test
