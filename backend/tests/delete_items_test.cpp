// delete_items on a fixture home: both branches, the caller's sizes, errors per item, and the
// one failure that stops the command.
#include "commands/commands.hpp"
#include "support/temp_tree.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace cindral::test {
namespace {

using core::DeleteItem;

struct Fixture {
  TempTree tree;
  core::Env env = env_for_home(tree.path("home"));
  Fixture() {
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
};

TEST(DeleteItems, EmptyListAnswersZeros) {
  Fixture f;
  auto r = f.run({});
  EXPECT_EQ(r.freed_space, 0U);
  EXPECT_EQ(r.deleted_count, 0U);
  EXPECT_TRUE(r.errors.empty());
}

TEST(DeleteItems, TrashCountsTheGivenSizesAndReportsEachFailure) {
  Fixture f;
  auto r = f.run({{f.tree.path("home/a.txt"), 1000000, true},
                  {f.tree.path("home/missing"), 7, true},
                  {f.tree.path("home/b.txt"), 0, true},
                  {f.tree.path("home/a.txt"), 5, true}});
  EXPECT_EQ(r.freed_space, 1000000U);
  EXPECT_EQ(r.deleted_count, 2U);
  const std::vector<std::string> errors = {
      f.tree.path("home/missing") + ": No such file or directory (os error 2)",
      f.tree.path("home/a.txt") + ": No such file or directory (os error 2)"};
  EXPECT_EQ(r.errors, errors);
  EXPECT_EQ(f.tree.read("home/.local/share/Trash/files/a.txt"), "12345");
}

TEST(DeleteItems, PermanentDeletionRemovesLinksAsLinks) {
  Fixture f;
  auto r = f.run({{f.tree.path("home/folder"), 10, false},
                  {f.tree.path("home/dir-link"), 20, false},
                  {f.tree.path("home/a.txt"), 30, false}});
  EXPECT_EQ(r.deleted_count, 3U);
  EXPECT_EQ(r.freed_space, 60U);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_FALSE(f.tree.exists("home/folder"));
  EXPECT_FALSE(f.tree.exists("home/dir-link"));
  EXPECT_EQ(f.tree.read("outside/keep.txt"), "outside bytes");
  EXPECT_EQ(f.tree.read("home/b.txt"), "b");
  EXPECT_FALSE(std::filesystem::exists(f.tree.path("home/.local/share/Trash")));
}

TEST(DeleteItems, MissingPathStopsPermanentDeletionBeforeAnythingIsRemoved) {
  Fixture f;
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
  Fixture f;
  f.tree.symlink(f.tree.path("nowhere"), "home/dangling");
  f.tree.symlink(f.tree.path("home/dangling-loop"), "home/dangling-loop");
  auto r = f.run({{f.tree.path("home/dangling"), 3, false},
                  {f.tree.path("home/dangling-loop"), 4, false},
                  {f.tree.path("home/folder"), 5, false},
                  {f.tree.path("home/folder/x"), 6, false}});
  EXPECT_EQ(r.deleted_count, 3U);
  EXPECT_EQ(r.freed_space, 12U);
  const std::vector<std::string> errors = {f.tree.path("home/folder/x") +
                                           ": No such file or directory (os error 2)"};
  EXPECT_EQ(r.errors, errors);
  EXPECT_FALSE(f.tree.exists("home/dangling"));
  EXPECT_FALSE(f.tree.exists("home/dangling-loop"));
  EXPECT_EQ(f.tree.read("outside/keep.txt"), "outside bytes");
}

} // namespace
} // namespace cindral::test
