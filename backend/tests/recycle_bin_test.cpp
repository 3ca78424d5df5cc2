// get_recycle_bin_size, preview_empty_trash and empty_recycle_bin over a fake system: the
// figures shown, the plan a preview shows and keeps, and an emptying that hands the system
// exactly the items that plan listed, once.
#include "commands/commands.hpp"
#include "commands/dispatch.hpp"
#include "commands/reported_items.hpp"
#include "support/fake_system.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace cindral::cmd {
namespace {

// A system that cannot give the summary still yields an ok result with all three figures zero, so
// the size query never fails outright.
TEST(RecycleBinSize, ShowsTheSummaryOrZeros) {
  core::SystemAccess system = core::unavailable_system("unexpected");
  system.trash_summary = []() -> core::Result<core::TrashSummary> {
    // The summary fields go in positionally; the assertions below show the order: count 3, size
    // 1536, disk size 12288.
    return core::TrashSummary{3, 1536, 12288};
  };
  auto info = get_recycle_bin_size(test::env_with_system(system));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value().size, 1536U);
  EXPECT_EQ(info.value().count, 3U);
  EXPECT_EQ(info.value().disk_size, 12288U);

  auto failed = get_recycle_bin_size(test::env_with_system(core::unavailable_system("x")));
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed.value().size, 0U);
  EXPECT_EQ(failed.value().count, 0U);
  EXPECT_EQ(failed.value().disk_size, 0U);
}

// The apparent size is half the disk figure, so a disk of 8192000 shows a size of 4096000. The
// trash name gains "_1" while original_path keeps the plain name. Each call takes its own inode on
// the same device 7, so items stay distinct.
core::TrashItem binned_item(const std::string& name, std::uint64_t disk, std::uint64_t inode) {
  core::TrashItem item;
  item.trash = "/h/.local/share/Trash";
  item.name = name + "_1"; // the trash's own name, not the one it had
  item.info = item.name + ".trashinfo";
  item.path = item.trash + "/files/" + item.name;
  item.original_path = "/h/Downloads/" + name;
  item.device = 7;
  item.inode = inode;
  item.size = disk / 2;
  item.disk_size = disk;
  return item;
}

// A trash whose listing the test changes between calls, noting each listing it was asked to
// remove.
struct FakeTrash {
  // The listing list_trash returns at the moment it is called. Tests edit it between calls to
  // simulate files arriving in the trash.
  core::TrashListing now;
  // Each listing handed to remove_trash, in call order. Its size is how many times the system was
  // asked to empty.
  std::vector<core::TrashListing> removed;
  core::Env env;

  FakeTrash() {
    core::SystemAccess system = core::unavailable_system("unexpected");
    // The lambdas capture this, so a FakeTrash must stay where it was built. Copying or moving it
    // would leave them pointing at the old object.
    system.list_trash = [this]() -> core::Result<core::TrashListing> { return now; };
    // Every listed item counts as deleted and its disk_size is added to the freed space. Emptying
    // old-a and old-b therefore frees 4096 + 8192 = 12288.
    system.remove_trash =
        [this](const core::TrashListing& listing) -> core::Result<core::DeleteResult> {
      removed.push_back(listing);
      core::DeleteResult result;
      for (const auto& item : listing.items) {
        ++result.deleted_count;
        result.freed_space += item.disk_size;
      }
      return result;
    };
    env = test::env_with_system(system);
  }

  // Goes through dispatch by command name, as a front end would. A missing answer becomes "not
  // found", a failed one keeps its error text, and a success is parsed from its JSON text.
  core::Result<nlohmann::json> call(const char* name, const nlohmann::json& args,
                                    ReportedItems* record) {
    auto answer = dispatch(name, args, env, record);
    if (!answer || !answer->ok()) {
      return core::fail(answer ? answer->error().text : "not found");
    }
    return nlohmann::json::parse(answer->value());
  }
};

std::vector<std::string> trash_names_of(const core::TrashListing& listing) {
  std::vector<std::string> names;
  for (const auto& item : listing.items) {
    names.push_back(item.name);
  }
  return names;
}

TEST(PreviewEmptyTrash, ShowsTheLargestItemsFirstWithWhereTheyCameFrom) {
  FakeTrash trash;
  trash.now.items = {binned_item("small.txt", 4096, 1), binned_item("big.iso", 8192000, 2),
                     binned_item("mid.bin", 40960, 3)};
  ReportedItems window;
  // The window records what was reported, so a plan made here can be kept and named later.
  const auto plan = trash.call("preview_empty_trash", nlohmann::json::object(), &window);
  ASSERT_TRUE(plan.ok()) << plan.error().text;
  const nlohmann::json expected_big = {{"path", "/h/.local/share/Trash/files/big.iso_1"},
                                       {"name", "big.iso"},
                                       {"size", 4096000},
                                       {"disk_size", 8192000},
                                       {"is_dir", false},
                                       {"original_path", "/h/Downloads/big.iso"}};
  // Items come sorted by disk size: big.iso 8192000, then mid.bin 40960, then small.txt 4096. The
  // shown name is the original one, while the path is the one inside the trash.
  EXPECT_EQ(plan.value()["action"], "empty_trash");
  EXPECT_EQ(plan.value()["count"], 3);
  EXPECT_EQ(plan.value()["disk_size"], 4096 + 8192000 + 40960);
  // Every disk figure is even, so the halves add up exactly: 8237056 / 2 = 4118528.
  EXPECT_EQ(plan.value()["size"], (4096 + 8192000 + 40960) / 2);
  ASSERT_EQ(plan.value()["items"].size(), 3U);
  EXPECT_EQ(plan.value()["items"][0], expected_big);
  EXPECT_EQ(plan.value()["items"][1]["name"], "mid.bin");
  EXPECT_EQ(plan.value()["items"][2]["name"], "small.txt");
  EXPECT_EQ(plan.value()["more"], 0);
  EXPECT_TRUE(trash.removed.empty()); // a preview removes nothing

  // A long trash shows its 200 largest and counts the rest.
  trash.now.items.clear();
  // Disk sizes grow with i, so f249 (4096 × 250 = 1024000) leads the list. The 200 shown leave 50
  // counted in "more". Inodes start at 10 to stay clear of the earlier items.
  for (std::uint64_t i = 0; i < 250; ++i) {
    trash.now.items.push_back(binned_item("f" + std::to_string(i), 4096 * (i + 1), i + 10));
  }
  const auto long_plan = trash.call("preview_empty_trash", nlohmann::json::object(), &window);
  ASSERT_TRUE(long_plan.ok());
  EXPECT_EQ(long_plan.value()["count"], 250);
  EXPECT_EQ(long_plan.value()["items"].size(), 200U);
  EXPECT_EQ(long_plan.value()["more"], 50);
  EXPECT_EQ(long_plan.value()["items"][0]["name"], "f249");

  // Called directly rather than through dispatch. The system's error text comes back unchanged.
  auto failed =
      preview_empty_trash(test::env_with_system(core::unavailable_system("no trash")), &window);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "no trash");
}

// An item moved into the trash after the preview (by an earlier step of the same clean, or by
// another program) is not in the plan, so the system is never asked to remove it.
TEST(EmptyRecycleBin, RemovesOnlyWhatThePreviewListedAndOnce) {
  FakeTrash trash;
  trash.now.items = {binned_item("old-a", 4096, 1), binned_item("old-b", 8192, 2)};
  trash.now.stale_infos = {binned_item("stale", 0, 3)};
  ReportedItems window;
  const auto replaced = trash.call("preview_empty_trash", nlohmann::json::object(), &window);
  // A second preview replaces the first, so the first plan_id becomes stale even though the trash
  // did not change.
  const auto plan = trash.call("preview_empty_trash", nlohmann::json::object(), &window);
  ASSERT_TRUE(replaced.ok() && plan.ok());
  const auto id = plan.value()["plan_id"].get<std::uint64_t>();
  EXPECT_GT(id, 0U);
  EXPECT_NE(id, replaced.value()["plan_id"].get<std::uint64_t>());
  // This item arrives after the preview, so the plan does not list it and the emptying below must
  // leave it alone.
  trash.now.items.push_back(binned_item("just-trashed.iso", 4096000, 4));

  // Without planId, dispatch rejects the arguments before the command runs.
  const auto unnamed = trash.call("empty_recycle_bin", nlohmann::json::object(), &window);
  ASSERT_FALSE(unnamed.ok());
  EXPECT_EQ(unnamed.error().text, "invalid args `planId` for command `empty_recycle_bin`: "
                                  "command empty_recycle_bin missing required key planId");
  // The replaced plan is refused, and the system is never asked to remove anything.
  const auto stale =
      trash.call("empty_recycle_bin", {{"planId", replaced.value()["plan_id"]}}, &window);
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().text, kPlanNotCurrent);
  EXPECT_TRUE(trash.removed.empty());

  const auto emptied = trash.call("empty_recycle_bin", {{"planId", id}}, &window);
  ASSERT_TRUE(emptied.ok()) << emptied.error().text;
  // The freed space and count cover only the two planned items. The 4096000 of just-trashed.iso is
  // absent.
  EXPECT_EQ(emptied.value(),
            nlohmann::json::parse(R"({"freed_space":12288,"deleted_count":2,)"
                                  R"("errors":[],"moved_to_trash":0,"outcomes":[]})"));
  ASSERT_EQ(trash.removed.size(), 1U);
  EXPECT_EQ(trash_names_of(trash.removed[0]), (std::vector<std::string>{"old-a_1", "old-b_1"}));
  // The plan carries the stale info entries along with the items.
  ASSERT_EQ(trash.removed[0].stale_infos.size(), 1U);

  // An emptying uses up its plan: reusing the id fails and the removal count stays at one.
  const auto again = trash.call("empty_recycle_bin", {{"planId", id}}, &window);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text, kPlanNotCurrent);
  EXPECT_EQ(trash.removed.size(), 1U);
}

// The terminal keeps no plan: without one it lists and empties in one go, and a plan it names
// is none it has.
TEST(EmptyRecycleBin, TheTerminalPreviewsAndEmptiesInOneGo) {
  FakeTrash trash;
  trash.now.items = {binned_item("a", 4096, 1)};
  // With no record the preview still returns a plan_id, but nothing keeps it.
  const auto plan = trash.call("preview_empty_trash", nlohmann::json::object(), nullptr);
  ASSERT_TRUE(plan.ok());
  EXPECT_GT(plan.value()["plan_id"].get<std::uint64_t>(), 0U);
  const auto named =
      trash.call("empty_recycle_bin", {{"planId", plan.value()["plan_id"]}}, nullptr);
  ASSERT_FALSE(named.ok());
  EXPECT_EQ(named.error().text, kPlanNotCurrent);
  // With no planId in the terminal, the command lists the trash and empties it in the same call.
  const auto emptied = trash.call("empty_recycle_bin", nlohmann::json::object(), nullptr);
  ASSERT_TRUE(emptied.ok());
  EXPECT_EQ(emptied.value()["deleted_count"], 1);
  ASSERT_EQ(trash.removed.size(), 1U);
  EXPECT_EQ(trash_names_of(trash.removed[0]), std::vector<std::string>{"a_1"});
}

} // namespace
} // namespace cindral::cmd
