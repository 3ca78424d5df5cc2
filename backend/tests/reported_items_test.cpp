// The window's record of reported items: what each reporting command makes actionable and for
// which use, names that are not UTF-8 never actionable, and the dispatcher filling and consulting
// the record (the CLI, with none, acts on what it is given).
#include "commands/dispatch.hpp"
#include "commands/reported_items.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace cindral::test {
namespace {

using core::Reported;

// The exact text refusal() gives when the target, as the page sends it, matches a reported name
// that is not valid UTF-8. The tests compare it whole, so any change to the wording must be made
// here too.
constexpr const char* kNotUtf8Refusal =
    "refused: this name is not valid UTF-8; it cannot be acted on safely";

// Builds a FileInfo with only its path set, since these tests need nothing else; the other fields
// keep their defaults.
core::FileInfo file(const std::string& path) {
  core::FileInfo info;
  info.path = path;
  return info;
}

// Fills one record from four kinds of report, then checks each (use, target) pair. A target is
// allowed only for the uses its own report grants, and it is compared as exact text: a trailing
// slash, a "./" segment or a trailing space is refused rather than normalized.
TEST(ReportedItems, EachReportMakesItsItemsActionableForItsOwnUsesOnly) {
  cmd::ReportedItems record;
  // A large-files report: its path becomes both removable and revealable, but never a cache
  // folder, as the first three cases check.
  record.record(std::vector{file("/h/big.iso")});
  core::DuplicateGroup group;
  group.files = {file("/h/copy-1"), file("/h/copy-2")};
  // A duplicates report makes each copy in the group removable; the case list checks "/h/copy-2".
  record.record(std::vector{group});
  core::CategoryInfo category;
  category.paths = {"/h/Documents"};
  // A category's folder is revealable only; removing it, or cleaning it as a cache, is refused.
  record.record(std::vector{category});
  core::AppInfo app;
  app.cache_paths = {"/h/.cache/app"};
  // The app's cache path counts only as cache_folder, and its uninstall string only as
  // uninstall_command. The empty quiet string sits beside it, and the case for "" shows that an
  // empty command is refused even though this report holds one.
  app.uninstall_string = "pkexec dpkg --remove app";
  app.quiet_uninstall_string = "";
  record.record(std::vector{app});

  struct Case {
    Reported use;
    const char* target;
    bool allowed;
  };
  const Case cases[] = {
      {Reported::removable_item, "/h/big.iso", true},
      {Reported::revealable_item, "/h/big.iso", true},
      {Reported::cache_folder, "/h/big.iso", false},
      {Reported::removable_item, "/h/copy-2", true},
      {Reported::removable_item, "/h/big.iso/", false}, // another text is another target
      {Reported::removable_item, "/h/./big.iso", false},
      {Reported::revealable_item, "/h/Documents", true},
      {Reported::removable_item, "/h/Documents", false},
      {Reported::cache_folder, "/h/Documents", false},
      {Reported::cache_folder, "/h/.cache/app", true},
      {Reported::removable_item, "/h/.cache/app", false},
      {Reported::revealable_item, "/h/.cache/app", false},
      {Reported::uninstall_command, "pkexec dpkg --remove app", true},
      {Reported::uninstall_command, "pkexec dpkg --remove app ", false},
      {Reported::uninstall_command, "", false},
      {Reported::removable_item, "/h/never-reported", false},
  };
  for (const auto& c : cases) {
    // An allowed target gives nullopt. A refused one gives a reason that must start with the
    // not-found text, so a known target asked for the wrong use is refused in the same words as
    // one never reported.
    const auto why = record.refusal(c.use, c.target);
    EXPECT_EQ(!why.has_value(), c.allowed) << c.target << " as " << static_cast<int>(c.use);
    if (why) {
      EXPECT_EQ(why->rfind("refused: not among the items found", 0), 0U) << *why;
    }
  }
}

// Two names that differ as bytes but show the same text are both recorded. When the page sends
// that text back, the record cannot tell which file is meant, so it must refuse both uses.
TEST(ReportedItems, NamesThatAreNotUtf8AreNeverActionable) {
  cmd::ReportedItems record;
  // Both reach the page as "/h/a\uFFFD.bin": one holds a stray byte, one a real U+FFFD.
  record.record(std::vector{file("/h/a\xff.bin"), file("/h/a\xef\xbf\xbd.bin")});
  core::AppInfo app;
  app.uninstall_string = "remove \xc3";
  record.record(std::vector{app});
  for (auto use : {Reported::removable_item, Reported::revealable_item}) {
    // The shown text matches a reported name that is not UTF-8, so it gets the specific refusal,
    // even though a valid name with the same text was also reported.
    EXPECT_EQ(record.refusal(use, "/h/a\xef\xbf\xbd.bin"), kNotUtf8Refusal);
    // The raw byte form is refused as well; the test only requires some refusal here, not a
    // particular text.
    EXPECT_NE(record.refusal(use, "/h/a\xff.bin"), std::nullopt);
  }
  // The uninstall string is not valid UTF-8, so the form the page would send back is refused as a
  // command.
  EXPECT_EQ(record.refusal(Reported::uninstall_command, "remove \xef\xbf\xbd"), kNotUtf8Refusal);
}

// An explore listing: its children may be revealed and removed, the folder only revealed (the
// explored root is the page's own choice), the treemap's second level neither, and a child whose
// name is not UTF-8 never.
TEST(ReportedItems, AnExploreListingMakesItsChildrenActionable) {
  core::ExploreEntry grandchild;
  grandchild.path = "/h/data/v/deep.mp4";
  core::ExploreEntry child;
  child.path = "/h/data/v";
  child.children = {grandchild};
  core::ExploreEntry odd;
  odd.path = "/h/data/odd\xff";
  core::ExploreFolder folder;
  folder.path = "/h/data";
  folder.children = {child, odd};
  cmd::ReportedItems record;
  // Records a whole listing at once; a folder report is passed directly rather than as a vector.
  record.record(folder);
  EXPECT_EQ(record.refusal(Reported::removable_item, "/h/data/v"), std::nullopt);
  EXPECT_EQ(record.refusal(Reported::revealable_item, "/h/data/v"), std::nullopt);
  EXPECT_EQ(record.refusal(Reported::revealable_item, "/h/data"), std::nullopt);
  EXPECT_NE(record.refusal(Reported::removable_item, "/h/data"), std::nullopt);
  // The grandchild sits in child.children, and it gets no use at all from this report.
  EXPECT_NE(record.refusal(Reported::removable_item, "/h/data/v/deep.mp4"), std::nullopt);
  EXPECT_NE(record.refusal(Reported::cache_folder, "/h/data/v"), std::nullopt);
  // The odd child is looked up by the text the page would show for it.
  EXPECT_EQ(record.refusal(Reported::removable_item, "/h/data/odd\xef\xbf\xbd"), kNotUtf8Refusal);
}

TEST(ReportedItems, VerifiedDuplicatesMakeEveryListedCopyActionable) {
  core::VerifiedDuplicates listed;
  listed.groups = {
      {1, 4, 2, 4, {{"/h/a/x", "x", "/h/a", "", 4}, {"/h/b/x\xff", "x", "/h/b", "", 4}}},
      {2, 9, 2, 9, {{"/h/c/y", "y", "/h/c", "", 9}, {"/h/d/y", "y", "/h/d", "", 9}}}};
  cmd::ReportedItems record;
  record.record(listed);
  // Each valid copy is removable and revealable, but never a cache folder.
  for (const char* copy : {"/h/a/x", "/h/c/y", "/h/d/y"}) {
    EXPECT_EQ(record.refusal(Reported::removable_item, copy), std::nullopt) << copy;
    EXPECT_EQ(record.refusal(Reported::revealable_item, copy), std::nullopt) << copy;
    EXPECT_NE(record.refusal(Reported::cache_folder, copy), std::nullopt) << copy;
  }
  // The folder that holds a copy gains nothing from that copy being listed.
  EXPECT_NE(record.refusal(Reported::revealable_item, "/h/a"), std::nullopt);
  EXPECT_EQ(record.refusal(Reported::removable_item, "/h/b/x\xef\xbf\xbd"), kNotUtf8Refusal);
}

// Four threads share one record. Each records its own 500 paths and queries each path right after
// recording it. A path must be answerable at once, and no thread's records may be lost to
// another's.
TEST(ReportedItems, RecordsAndAnswersFromSeveralThreads) {
  cmd::ReportedItems record;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&record, t] {
      for (int i = 0; i < 500; ++i) {
        const std::string path = "/h/" + std::to_string(t) + "/" + std::to_string(i);
        record.record(std::vector{file(path)});
        EXPECT_EQ(record.refusal(Reported::removable_item, path), std::nullopt);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // The last path of thread 3 is checked after every thread has finished recording, so records
  // made by the other threads did not displace it.
  EXPECT_EQ(record.refusal(Reported::removable_item, "/h/3/499"), std::nullopt);
}

// A fixture home with two large files found by find_large_files and a small one never reported.
struct ReportedItemsWindow {
  TempTree tree;
  // Commands see the fixture home as the user's home, so every action stays inside the temporary
  // tree.
  core::Env env = env_for_home(tree.path("home"));
  cmd::ReportedItems reported;
  ReportedItemsWindow() {
    // Each file is 2 << 20 bytes (2 MiB), above the 1 MB threshold the tests pass to
    // find_large_files; small.txt falls below it and is never reported.
    tree.file("home/big/a.iso", 2 << 20);
    tree.file("home/big/b.iso", 2 << 20);
    tree.text_file("home/big/small.txt", "small");
  }
  // Dispatches with the given record; nullptr means no record, as the CLI runs. The command name
  // must be known; if it is not, the test is marked failed and continues with a failure result.
  core::Result<std::string> run(const char* name, const nlohmann::json& args,
                                cmd::ReportedItems* record) {
    auto answer = cmd::dispatch(name, args, env, record);
    EXPECT_TRUE(answer.has_value());
    return answer ? *answer : core::fail("not found");
  }
  // One-item delete_items arguments with move_to_trash false, so the removal is permanent. The
  // sent size of 1 is deliberately wrong.
  nlohmann::json remove(const std::string& path) {
    return {{"items", {{{"path", path}, {"size", 1}, {"move_to_trash", false}}}}};
  }
};

TEST(ReportedItems, TheDispatcherActsOnlyOnWhatItReportedEarlier) {
  ReportedItemsWindow w;
  const auto small = w.tree.path("home/big/small.txt");
  const auto big = w.tree.path("home/big/a.iso");
  // Before any report nothing is actionable.
  auto early = w.run("delete_items", w.remove(big), &w.reported);
  ASSERT_TRUE(early.ok());
  // A refusal comes back inside a successful answer, not as an error, and the file stays.
  EXPECT_NE(early.value().find("refused: not among the items found"), std::string::npos);
  EXPECT_TRUE(w.tree.exists("home/big/a.iso"));

  const nlohmann::json find = {{"dirPath", w.tree.path("home/big")}, {"minSizeMb", 1}};
  // After this report, a.iso and b.iso are recorded as removable; small.txt is not.
  ASSERT_TRUE(w.run("find_large_files", find, &w.reported).ok());
  auto removed = w.run("delete_items", w.remove(big), &w.reported);
  ASSERT_TRUE(removed.ok());
  // What went counts from the removal itself, not from the size the page sent (1).
  const auto went = nlohmann::json::parse(removed.value());
  EXPECT_EQ(went["deleted_count"], 1);
  EXPECT_EQ(went["errors"], nlohmann::json::array());
  // No trash move is counted, because the request asked for none.
  EXPECT_EQ(went["moved_to_trash"], 0);
  EXPECT_FALSE(w.tree.exists("home/big/a.iso"));

  auto refused = w.run("delete_items", w.remove(small), &w.reported);
  ASSERT_TRUE(refused.ok());
  EXPECT_NE(refused.value().find("small.txt: refused: not among"), std::string::npos);
  EXPECT_EQ(w.tree.read("home/big/small.txt"), "small");
  // Each other action gets the big folder, the small file and a command that would create
  // "started". None was reported for its use, so each must be refused, whether in an answer or as
  // an error.
  for (const char* name : {"clean_app_cache", "open_in_explorer", "uninstall_app"}) {
    const nlohmann::json args = {{"paths", {w.tree.path("home/big")}},
                                 {"path", small},
                                 {"uninstallString", "touch " + w.tree.path("started")},
                                 {"quiet", true}};
    auto answer = w.run(name, args, &w.reported);
    const auto text = answer.ok() ? answer.value() : answer.error().text;
    EXPECT_NE(text.find("refused: not among"), std::string::npos) << name << ": " << text;
  }
  // b.iso was reported but never asked for, and it keeps its full size.
  EXPECT_EQ(w.tree.read("home/big/b.iso").size(), std::size_t{2 << 20});
  EXPECT_FALSE(w.tree.exists("started"));

  // The CLI has no record and acts on what it is given.
  auto cli = w.run("delete_items", w.remove(small), nullptr);
  ASSERT_TRUE(cli.ok());
  EXPECT_FALSE(w.tree.exists("home/big/small.txt"));
}

TEST(ReportedItems, AReportedNameThatIsNotUtf8CannotBeActedOn) {
#ifdef _WIN32
  GTEST_SKIP() << "names are UTF-16 on Windows: no name holds bytes that are not UTF-8";
#endif
  ReportedItemsWindow w;
  // Two files whose names show as the same text: one holds a stray byte, the other valid UTF-8.
  w.tree.file("home/big/c\xff.iso", 2 << 20);
  w.tree.file("home/big/c\xef\xbf\xbd.iso", 2 << 20);
  const nlohmann::json find = {{"dirPath", w.tree.path("home/big")}, {"minSizeMb", 1}};
  auto found = w.run("find_large_files", find, &w.reported);
  ASSERT_TRUE(found.ok());
  const std::string page_text = w.tree.path("home/big/c\xef\xbf\xbd.iso");
  // The find answer carries the shown text as a JSON string; that text is all the page can send
  // back.
  EXPECT_NE(found.value().find(nlohmann::json(page_text).dump()), std::string::npos);
  auto answer = w.run("delete_items", w.remove(page_text), &w.reported);
  ASSERT_TRUE(answer.ok());
  // Deleting by that text gets the not-UTF-8 refusal, and both files remain, so neither name is
  // acted on.
  EXPECT_NE(answer.value().find(kNotUtf8Refusal), std::string::npos) << answer.value();
  EXPECT_TRUE(w.tree.exists("home/big/c\xff.iso"));
  EXPECT_TRUE(w.tree.exists("home/big/c\xef\xbf\xbd.iso"));
}

} // namespace
} // namespace cindral::test
