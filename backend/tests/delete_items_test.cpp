// delete_items on a fixture home: both branches, the bytes each counts (measured, never the
// caller's size; checked with du and stat), errors and outcomes per item, and the one failure that
// stops the command.
#include "commands/commands.hpp"
#include "support/disk_usage.hpp"
#include "support/file_flags.hpp"
#include "support/temp_tree.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace cindral::test {
namespace {

using core::DeleteItem;

struct DeleteItemsFixture {
  TempTree tree;
  core::Env env = env_for_home(tree.path("home"));
  DeleteItemsFixture() {
    tree.text_file("home/a.txt", "12345");
    tree.text_file("home/b.txt", "b");
    tree.text_file("home/folder/x/y.txt", "deep");
    tree.text_file("outside/keep.txt", "outside bytes");
    tree.symlink(tree.path("outside"), "home/folder/link");
    tree.symlink(tree.path("outside"), "home/dir-link");
  }
  core::DeleteResult run(std::vector<DeleteItem> items) {
    auto result = cmd::delete_items({std::move(items)}, env);
    EXPECT_TRUE(result.ok()) << result.error().text;
    return result.ok() ? result.value() : core::DeleteResult{};
  }
  std::uint64_t du(std::initializer_list<const char*> relatives) const {
    std::uint64_t bytes = 0;
    for (const char* relative : relatives) {
      bytes += du_bytes(tree.path(relative));
    }
    return bytes;
  }
};

TEST(DeleteItems, EmptyListAnswersZeros) {
  DeleteItemsFixture f;
  auto r = f.run({});
  EXPECT_EQ(r.freed_space, 0U);
  EXPECT_EQ(r.deleted_count, 0U);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.moved_to_trash, 0U);
}

// A move to the trash frees nothing: its bytes, as du measured them right before, count as moved.
TEST(DeleteItems, TrashCountsWhatItMovedAndReportsEachFailure) {
  DeleteItemsFixture f;
  const auto moved = f.du({"home/a.txt", "home/b.txt"});
  auto r = f.run({{f.tree.path("home/a.txt"), 1000000, true},
                  {f.tree.path("home/missing"), 7, true},
                  {f.tree.path("home/b.txt"), 0, true},
                  {f.tree.path("home/a.txt"), 5, true}});
  EXPECT_EQ(r.freed_space, 0U);
  EXPECT_EQ(r.moved_to_trash, moved);
  EXPECT_EQ(r.deleted_count, 2U);
  const std::vector<std::string> errors = {
      f.tree.path("home/missing") + ": No such file or directory (os error 2)",
      f.tree.path("home/a.txt") + ": No such file or directory (os error 2)"};
  EXPECT_EQ(r.errors, errors);
  EXPECT_EQ(f.tree.read("home/.local/share/Trash/files/a.txt"), "12345");
}

TEST(DeleteItems, PermanentDeletionRemovesLinksAsLinks) {
  DeleteItemsFixture f;
  const auto freed = f.du({"home/folder", "home/dir-link", "home/a.txt"});
  auto r = f.run({{f.tree.path("home/folder"), 10, false},
                  {f.tree.path("home/dir-link"), 20, false},
                  {f.tree.path("home/a.txt"), 30, false}});
  EXPECT_EQ(r.deleted_count, 3U);
  EXPECT_EQ(r.freed_space, freed);
  EXPECT_EQ(r.moved_to_trash, 0U);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_FALSE(f.tree.exists("home/folder"));
  EXPECT_FALSE(f.tree.exists("home/dir-link"));
  EXPECT_EQ(f.tree.read("outside/keep.txt"), "outside bytes");
  EXPECT_EQ(f.tree.read("home/b.txt"), "b");
  EXPECT_FALSE(std::filesystem::exists(f.tree.path("home/.local/share/Trash")));
}

TEST(DeleteItems, MissingPathStopsPermanentDeletionBeforeAnythingIsRemoved) {
  DeleteItemsFixture f;
  auto r = cmd::delete_items({{{f.tree.path("home/a.txt"), 1, true},
                               {f.tree.path("home/folder"), 1, false},
                               {f.tree.path("home/missing"), 1, false},
                               {f.tree.path("home/b.txt"), 1, false}}},
                             f.env);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text, "No such file or directory (os error 2)");
  EXPECT_EQ(f.tree.read("home/a.txt"), "12345");
  EXPECT_EQ(f.tree.read("home/folder/x/y.txt"), "deep");
  EXPECT_EQ(f.tree.read("home/b.txt"), "b");
}

// A dangling link exists as a link: it is removed as one, and only a path that names nothing at
// all fails the command. A path that went away after the command started is that item's error.
TEST(DeleteItems, DanglingLinkIsRemovedForGoodAsALink) {
  DeleteItemsFixture f;
  f.tree.symlink(f.tree.path("nowhere"), "home/dangling");
  f.tree.symlink(f.tree.path("home/dangling-loop"), "home/dangling-loop");
  const auto freed = f.du({"home/dangling", "home/dangling-loop", "home/folder"});
  auto r = f.run({{f.tree.path("home/dangling"), 3, false},
                  {f.tree.path("home/dangling-loop"), 4, false},
                  {f.tree.path("home/folder"), 5, false},
                  {f.tree.path("home/folder/x"), 6, false}});
  EXPECT_EQ(r.deleted_count, 3U);
  EXPECT_EQ(r.freed_space, freed);
  const std::vector<std::string> errors = {f.tree.path("home/folder/x") +
                                           ": No such file or directory (os error 2)"};
  EXPECT_EQ(r.errors, errors);
  EXPECT_FALSE(f.tree.exists("home/dangling"));
  EXPECT_FALSE(f.tree.exists("home/dangling-loop"));
  EXPECT_EQ(f.tree.read("outside/keep.txt"), "outside bytes");
}

// A name whose file keeps another name frees nothing; removing the last name frees the file.
TEST(DeleteItems, AHardLinkFreesItsBytesOnlyWithItsLastName) {
  DeleteItemsFixture f;
  const std::string first = f.tree.text_file("home/first", std::string(50000, 'f'));
  const std::string second = f.tree.path("home/second");
  ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
  const std::uint64_t bytes = allocated_bytes(first);
  ASSERT_GT(bytes, 0U);
  auto one = f.run({{first, 50000, false}});
  EXPECT_EQ(one.deleted_count, 1U);
  EXPECT_EQ(one.freed_space, 0U);
  EXPECT_EQ(link_count(second), 1U);
  auto last = f.run({{second, 50000, false}});
  EXPECT_EQ(last.freed_space, bytes);
}

// A folder moved to the trash counts as du counts it: its own blocks, everything below, a file
// with two names inside it once; and a file moved under two names in one call counts once.
TEST(DeleteItems, TrashMeasuresAFolderAsDuDoes) {
  DeleteItemsFixture f;
  f.tree.text_file("home/album/a.jpg", std::string(30000, 'a'));
  f.tree.text_file("home/album/sub/b.jpg", std::string(70000, 'b'));
  ASSERT_EQ(link(f.tree.path("home/album/a.jpg").c_str(), f.tree.path("home/album/sub/a2").c_str()),
            0);
  f.tree.text_file("home/twice-1", std::string(20000, 't'));
  ASSERT_EQ(link(f.tree.path("home/twice-1").c_str(), f.tree.path("home/twice-2").c_str()), 0);
  const auto album = f.du({"home/album"});
  const std::uint64_t twice = allocated_bytes(f.tree.path("home/twice-1"));
  auto r = f.run({{f.tree.path("home/album"), 1, true},
                  {f.tree.path("home/twice-1"), 1, true},
                  {f.tree.path("home/twice-2"), 1, true}});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.deleted_count, 3U);
  EXPECT_EQ(r.moved_to_trash, album + twice);
  EXPECT_EQ(r.freed_space, 0U);
}

// One outcome per path, in the order asked, each of its kind, the errors their messages; what
// was not asked for, or stayed, is all still there.
TEST(DeleteItems, EachPathAnswersWhatBecameOfIt) {
  DeleteItemsFixture f;
  f.tree.text_file("home/unlisted.txt", "never shown");
  f.tree.text_file("home/stuck/goes.txt", "goes");
  const std::string locked = f.tree.text_file("home/stuck/locked.txt", "stays");
  const bool can_lock = set_immutable(locked, true);
  // The window's record: everything but unlisted.txt was shown.
  f.env.check_reported = [&](core::Reported,
                             std::string_view target) -> std::optional<std::string> {
    if (target == f.tree.path("home/unlisted.txt")) {
      return "refused: not among the items found";
    }
    return std::nullopt;
  };
  using Kind = core::OutcomeKind;
  struct Case {
    const char* relative;
    bool to_trash;
    Kind kind;
    const char* message; // its start; "" when it went
  };
  std::vector<Case> cases = {
      {"home/a.txt", true, Kind::gone, ""},
      {"home/missing", true, Kind::missing, ": No such file or directory"},
      {"home/unlisted.txt", false, Kind::refused, ": refused: not among"},
      {"home/dir-link", false, Kind::gone, ""}, // the link, never what it points at
      {"home", true, Kind::refused, ": refused"},
  };
  if (can_lock) {
    cases.push_back({"home/stuck", false, Kind::failed, ": Operation not permitted"});
  }
  std::vector<DeleteItem> items;
  for (const auto& c : cases) {
    items.push_back({f.tree.path(c.relative), 1, c.to_trash});
  }
  const auto r = f.run(items);
  if (can_lock) {
    set_immutable(locked, false);
  }
  ASSERT_EQ(r.outcomes.size(), cases.size());
  std::vector<std::string> errors;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto& outcome = r.outcomes[i];
    EXPECT_EQ(outcome.path, f.tree.path(c.relative));
    EXPECT_EQ(outcome.kind, c.kind) << c.relative << ": " << outcome.message;
    if (c.kind == Kind::gone) {
      EXPECT_EQ(outcome.message, "") << c.relative;
    } else {
      EXPECT_EQ(outcome.message.rfind(f.tree.path(c.relative) + c.message, 0), 0U)
          << c.relative << ": " << outcome.message;
      errors.push_back(outcome.message);
    }
  }
  EXPECT_EQ(r.errors, errors);
  EXPECT_EQ(r.deleted_count, 2U);
  EXPECT_FALSE(f.tree.exists("home/a.txt"));
  EXPECT_FALSE(f.tree.exists("home/dir-link"));
  EXPECT_EQ(f.tree.read("home/unlisted.txt"), "never shown");
  EXPECT_EQ(f.tree.read("outside/keep.txt"), "outside bytes");
  EXPECT_EQ(f.tree.read("home/b.txt"), "b");
  EXPECT_EQ(f.tree.read("home/folder/x/y.txt"), "deep");
  EXPECT_EQ(f.tree.read("home/stuck/locked.txt"), "stays");
  if (can_lock) {
    EXPECT_FALSE(f.tree.exists("home/stuck/goes.txt")); // what could go, went
  }
}

} // namespace
} // namespace cindral::test
