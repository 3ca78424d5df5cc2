// The explore commands on a small fixture tree: the listing's order in both size modes, paging,
// the treemap's second level, crumbs and record fields; moving an entry to the trash (what goes,
// what stays, what is refused, a failed move changing nothing); and the commands as the window
// runs them, through the dispatcher, against the index build running as a long job.
#include "commands/commands.hpp"
#include "commands/dispatch.hpp"
#include "support/job_pushes.hpp"
#include "support/temp_tree.hpp"
#ifdef _WIN32
#include "windows/support/host_link.hpp"
#endif

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

namespace cindral::test {
namespace {

using cmd::SizeMode;
using nlohmann::json;

// home/data, the explored root:
//   sparse.img  8 MiB apparent, no blocks     big/        a.bin 600 000, b.bin 300 000
//   e.zip       400 000                        mid/        c.txt 200 000, sub/d.mp4 150 000,
//   f.txt, g.txt 1 000 each (a tie)                        many/ 70 files of 1 byte
//   empty/      link -> big
// A file whose bytes are all written, so that it holds as many blocks as bytes.
void dense(TempTree& tree, const std::string& relative, std::size_t size) {
  // Every byte is written as 'x', unlike tree.file, which the fixture uses only for the sparse
  // image.
  tree.text_file(relative, std::string(size, 'x'));
}

struct ExploreCommandsFixture {
  TempTree tree;
  std::string home = tree.dir("home");
  std::string root = tree.dir("home/data");
  core::Env env = env_for_home(home);

  ExploreCommandsFixture() {
    // 8U << 20 is 8388608 bytes, the largest apparent size in data, though by the layout above it
    // holds no blocks.
    tree.file("home/data/sparse.img", 8U << 20);
    dense(tree, "home/data/big/a.bin", 600000);
    dense(tree, "home/data/big/b.bin", 300000);
    dense(tree, "home/data/e.zip", 400000);
    dense(tree, "home/data/mid/c.txt", 200000);
    dense(tree, "home/data/mid/sub/d.mp4", 150000);
    // Names f100 to f169 all have three digits, so name order and numeric order agree; the
    // depth-two test relies on it.
    for (int i = 0; i < 70; ++i) {
      dense(tree, "home/data/mid/many/f" + std::to_string(100 + i), 1);
    }
    dense(tree, "home/data/f.txt", 1000);
    dense(tree, "home/data/g.txt", 1000);
    tree.dir("home/data/empty");
#ifdef _WIN32
    // Wine makes no link for a Windows program; the host system makes it instead.
    (void)make_host_folder_link(tree.path("home/data/big"), tree.path("home/data/link"));
#else
    tree.symlink(tree.path("home/data/big"), "home/data/link");
#endif
    // f.txt gets a fixed modified time of 1000000000 seconds, checked later in its rendered text
    // form.
    tree.set_times("home/data/f.txt", 1000000000, 1000000000);
  }

  std::string at(const std::string& relative) const {
    return tree.path("home/data/" + relative);
  }
};

// Builds with default options, so nothing is excluded; a failure is recorded with its text.
core::ExploreIndex build_commands_index(const std::string& root) {
  core::IndexProgress progress;
  auto built = core::build_index(root, {}, progress);
  EXPECT_TRUE(built.ok()) << built.error().text;
  return std::move(built).value();
}

// The defaults list apparent sizes from the first entry, with a limit of 100 that covers all eight
// of data's entries, one level deep.
cmd::ListExploreFolderArgs listing(std::string path, SizeMode mode = SizeMode::apparent,
                                   std::uint64_t offset = 0, std::uint64_t limit = 100,
                                   std::uint64_t depth = 1) {
  return {std::move(path), mode, offset, limit, depth};
}

// A failed listing is recorded and replaced by an empty folder, so the checks that follow fail
// instead of stopping.
core::ExploreFolder list(const core::ExploreIndex& index, const cmd::ListExploreFolderArgs& args) {
  auto folder = cmd::list_index_folder(index, args);
  EXPECT_TRUE(folder.ok()) << folder.error().text;
  return folder.ok() ? folder.value() : core::ExploreFolder{};
}

std::vector<std::string> entry_names(const std::vector<core::ExploreEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    out.push_back(entry.name);
  }
  return out;
}

// Returns a pointer into entries, valid only while that listing lives, or nullptr when no entry
// has the name.
const core::ExploreEntry* named(const std::vector<core::ExploreEntry>& entries,
                                const std::string& name) {
  for (const auto& entry : entries) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

// Apparent order: sparse.img's 8388608, big with 900000 in files, e.zip's 400000, mid with 350070
// in files (200000 + 150000 + 70 × 1), then empty, whose own entry outweighs f.txt's 1000 bytes,
// then f.txt and g.txt, tied at 1000 and ordered by name, and link last.
TEST(ExploreListing, LargestFirstInEitherSizeModeWithTiesByName) {
  ExploreCommandsFixture f;
  const auto index = build_commands_index(f.root);
  const auto apparent = list(index, listing(f.root));
#ifdef _WIN32
  // A folder's own entry there has no bytes, so "empty" ties with "link" below the files.
  const std::vector<std::string> order = {"sparse.img", "big",   "e.zip", "mid",
                                          "f.txt",      "g.txt", "empty", "link"};
#else
  const std::vector<std::string> order = {"sparse.img", "big",   "e.zip", "mid",
                                          "empty",      "f.txt", "g.txt", "link"};
#endif
  EXPECT_EQ(entry_names(apparent.children), order);
  EXPECT_EQ(apparent.total_children, 8U);

  // Disk usage: the sparse file holds no blocks and sinks; the order holds in that measure.
  const auto disk = list(index, listing(f.root, SizeMode::disk));
  ASSERT_EQ(disk.children.size(), 8U);
  EXPECT_EQ(disk.children.front().name, "big");
  // Each neighbouring pair is either larger then smaller on disk or tied and ordered by name, the
  // same rule as in apparent mode.
  for (std::size_t i = 1; i < disk.children.size(); ++i) {
    const auto& before = disk.children[i - 1];
    const auto& after = disk.children[i];
    EXPECT_TRUE(before.disk_size > after.disk_size ||
                (before.disk_size == after.disk_size && before.name < after.name))
        << before.name << " before " << after.name;
  }
  const auto sparse = std::find_if(disk.children.begin(), disk.children.end(),
                                   [](const auto& e) { return e.name == "sparse.img"; });
  const auto dense = std::find_if(disk.children.begin(), disk.children.end(),
                                  [](const auto& e) { return e.name == "e.zip"; });
  // e.zip's 400000 written bytes occupy blocks, so it must come before the sparse image in disk
  // order.
  EXPECT_LT(dense, sparse);
}

// Each page is compared with the slice from "from" up to but not including "to" of the full order.
TEST(ExploreListing, PagesAreSlicesOfTheWholeOrder) {
  ExploreCommandsFixture f;
  const auto index = build_commands_index(f.root);
  const auto whole = entry_names(list(index, listing(f.root)).children);
  struct Case {
    std::uint64_t offset;
    std::uint64_t limit;
    std::size_t from;
    std::size_t to;
  };
  // Offset 6 with limit 5 asks for entries 6 to 10 and gets 6 and 7, the last two of eight; offset
  // 8 gives an empty page at the end; limit 0 gives none; UINT64_MAX as the limit must not wrap
  // offset plus limit, so offset 7 still yields entry 7.
  const Case cases[] = {{0, 3, 0, 3}, {1, 2, 1, 3},          {6, 5, 6, 8},         {8, 5, 8, 8},
                        {2, 0, 2, 2}, {0, UINT64_MAX, 0, 8}, {7, UINT64_MAX, 7, 8}};
  for (const auto& c : cases) {
    const auto page = list(index, listing(f.root, SizeMode::apparent, c.offset, c.limit));
    const std::vector<std::string> expected(whole.begin() + static_cast<std::ptrdiff_t>(c.from),
                                            whole.begin() + static_cast<std::ptrdiff_t>(c.to));
    EXPECT_EQ(entry_names(page.children), expected) << c.offset << "+" << c.limit;
    EXPECT_EQ(page.total_children, 8U);
    // The page echoes the requested offset and the full count however many entries it holds.
    EXPECT_EQ(page.offset, c.offset);
  }
  // The end is a page of its own, empty; past it there is none to give.
  const auto past = cmd::list_index_folder(index, listing(f.root, SizeMode::apparent, 9, 1));
  // Offset 9 is one past the end page and is refused with the command, the key and the entry count
  // named.
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error().text, "invalid args `offset` for command `list_explore_folder`: invalid "
                               "value: integer `9`, past the end of the folder's 8 entries");
}

TEST(ExploreListing, DepthTwoGivesEachFolderItsLargest64Children) {
  ExploreCommandsFixture f;
  const auto index = build_commands_index(f.root);
  const auto flat = list(index, listing(f.at("mid")));
  // At depth one no child carries children of its own.
  for (const auto& child : flat.children) {
    EXPECT_TRUE(child.children.empty()) << child.name;
  }
  // c.txt's 200000 bytes lead sub's 150000-byte video, with many's 70 bytes of files last.
  const auto deep = list(index, listing(f.at("mid"), SizeMode::apparent, 0, 100, 2));
  EXPECT_EQ(entry_names(deep.children), (std::vector<std::string>{"c.txt", "sub", "many"}));
  EXPECT_EQ(entry_names(named(deep.children, "sub")->children),
            (std::vector<std::string>{"d.mp4"}));
  const auto& many = named(deep.children, "many")->children;
  ASSERT_EQ(many.size(), 64U); // of 70, all of one byte: the first 64 by name
  // Ties at one byte go by name, so the 64 kept are f100 through f163, and f164 to f169 are
  // dropped.
  EXPECT_EQ(many.front().name, "f100");
  EXPECT_EQ(many.back().name, "f163");
  EXPECT_EQ(many.front().path, f.at("mid/many/f100"));
  // Only one level below the listed folder is filled; grandchildren stay empty even at depth two.
  EXPECT_TRUE(many.front().children.empty());
  EXPECT_TRUE(named(deep.children, "c.txt")->children.empty());

  const auto top = list(index, listing(f.root, SizeMode::apparent, 0, 100, 2));
  EXPECT_TRUE(named(top.children, "empty")->children.empty());
  EXPECT_TRUE(named(top.children, "link")->children.empty()); // never followed
  EXPECT_EQ(entry_names(named(top.children, "big")->children),
            (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST(ExploreListing, TheFolderItsCrumbsAndItsEntries) {
  ExploreCommandsFixture f;
  const auto index = build_commands_index(f.root);
  // A folder two levels below the root: its crumbs run from the root to it, one per component.
  const auto sub = list(index, listing(f.at("mid/sub")));
  EXPECT_EQ(sub.path, f.at("mid/sub"));
  EXPECT_EQ(sub.name, "sub");
  EXPECT_EQ(sub.items, 1U);
  EXPECT_TRUE(sub.complete);
  ASSERT_EQ(sub.crumbs.size(), 3U);
  EXPECT_EQ(sub.crumbs[0].name, f.root); // the root is named by its full path
  EXPECT_EQ(sub.crumbs[0].path, f.root);
  EXPECT_EQ(sub.crumbs[1].name, "mid");
  EXPECT_EQ(sub.crumbs[1].path, f.at("mid"));
  EXPECT_EQ(sub.crumbs[2].name, "sub");
  EXPECT_EQ(sub.crumbs[2].path, f.at("mid/sub"));

  const auto& video = sub.children.at(0);
  EXPECT_EQ(video.path, f.at("mid/sub/d.mp4"));
  // A file has kind "file" and no items, and the group given for .mp4 is "media".
  EXPECT_EQ(video.kind, "file");
  EXPECT_EQ(video.size, 150000U);
  EXPECT_GE(video.disk_size, 150000U);
  EXPECT_EQ(video.items, 0U);
  EXPECT_EQ(video.group, "media");
  EXPECT_EQ(video.note, "");

  const auto top = list(index, listing(f.root));
  EXPECT_EQ(top.name, f.root);
  EXPECT_EQ(top.crumbs.size(), 1U);
  // The fixed time from the fixture, rendered as text with no zone suffix.
  EXPECT_EQ(named(top.children, "f.txt")->modified, "2001-09-09T01:46:40");
  EXPECT_EQ(named(top.children, "e.zip")->group, "archives");
  // The link is listed as a link, not as the folder it points at.
  EXPECT_EQ(named(top.children, "link")->kind, "link");
  const auto* big = named(top.children, "big");
  EXPECT_EQ(big->kind, "folder");
  // big counts two items, its two files.
  EXPECT_EQ(big->items, 2U);
  EXPECT_GE(big->size, 900000U);
  // The top listing's totals are the index's own figures for its root.
  EXPECT_EQ(top.items, index.folder(index.root()).items);
  EXPECT_EQ(top.size, index.entry(index.root()).size);
}

// Each path is refused with its own message: later was made after the build, the home lies above
// the root, a relative path matches nothing, and a file or a link cannot be listed.
TEST(ExploreListing, RefusesPathsOutsideTheIndexAndFiles) {
  ExploreCommandsFixture f;
  const auto index = build_commands_index(f.root);
  f.tree.dir("home/data/later");
  const std::pair<std::string, std::string> cases[] = {
      {f.at("later"), f.at("later") + " is not in the explore index"},
      {f.home, f.home + " is not in the explore index"},
      {"relative/path", "relative/path is not in the explore index"},
      {f.at("e.zip"), f.at("e.zip") + " is not a folder"},
      {f.at("link"), f.at("link") + " is not a folder"},
  };
  for (const auto& [path, error] : cases) {
    auto answer = cmd::list_index_folder(index, listing(path));
    ASSERT_FALSE(answer.ok()) << path;
    EXPECT_EQ(answer.error().text, error);
  }
}

#ifndef _WIN32
// The trash of the fixture home, where moved items land.
std::string trashed_entry(const ExploreCommandsFixture& f, const std::string& name) {
  // The freedesktop trash layout under the fixture home, where moved items keep their names inside
  // Trash/files.
  return f.home + "/.local/share/Trash/files/" + name;
}
#endif

// Trashing d.mp4 must take 150000 off every ancestor (root, mid and sub) and drop mid's item count
// by one, leaving siblings as they were.
TEST(ExploreTrash, TheItemGoesAndEveryAncestorDropsByItsSize) {
  ExploreCommandsFixture f;
  auto index = build_commands_index(f.root);
  const auto before_root = list(index, listing(f.root));
  const auto before_mid = list(index, listing(f.at("mid")));
  const auto before_sub = list(index, listing(f.at("mid/sub")));
  auto moved = cmd::trash_index_item(index, f.at("mid/sub/d.mp4"), f.env);
  ASSERT_TRUE(moved.ok()) << moved.error().text;
  const auto& result = moved.value();
  EXPECT_EQ(result.path, f.at("mid/sub/d.mp4"));
  EXPECT_EQ(result.moved_to_trash, 150000U);
  EXPECT_GE(result.moved_to_trash_disk, 150000U);
  EXPECT_EQ(result.size, before_root.size - 150000);
  // The disk figure drops by what was moved as counted on disk, not by the apparent 150000.
  EXPECT_EQ(result.disk_size, before_root.disk_size - result.moved_to_trash_disk);
  const std::vector<core::Outcome> gone = {{f.at("mid/sub/d.mp4"), core::OutcomeKind::gone, ""}};
  EXPECT_EQ(result.outcomes, gone);

  EXPECT_FALSE(f.tree.exists("home/data/mid/sub/d.mp4"));
#ifndef _WIN32 // there the recycle bin is the system's, not one in the fixture home
  EXPECT_TRUE(std::filesystem::exists(trashed_entry(f, "d.mp4")));
#endif
  EXPECT_TRUE(f.tree.exists("home/data/mid/c.txt"));
  // The emptied sub stays on disk and listable, with no children.
  EXPECT_TRUE(f.tree.exists("home/data/mid/sub"));

  const auto mid = list(index, listing(f.at("mid")));
  EXPECT_EQ(mid.size, before_mid.size - 150000);
  EXPECT_EQ(mid.items, before_mid.items - 1);
  const auto sub = list(index, listing(f.at("mid/sub")));
  EXPECT_EQ(sub.size, before_sub.size - 150000);
  EXPECT_TRUE(sub.children.empty());
  EXPECT_EQ(sub.total_children, 0U);
  EXPECT_EQ(list(index, listing(f.root)).size, result.size);
  EXPECT_EQ(named(mid.children, "c.txt")->size, 200000U); // siblings untouched
  // The trashed file can no longer be named in a listing.
  EXPECT_FALSE(cmd::list_index_folder(index, listing(f.at("mid/sub/d.mp4"))).ok());
}

TEST(ExploreTrash, AFolderGoesWholeAndLeavesTheListing) {
  ExploreCommandsFixture f;
  auto index = build_commands_index(f.root);
  const auto before = list(index, listing(f.root));
  const auto big = *named(before.children, "big");
  auto moved = cmd::trash_index_item(index, f.at("big"), f.env);
  ASSERT_TRUE(moved.ok()) << moved.error().text;
  // moved_to_trash must equal the whole size big was listed with, contents included.
  EXPECT_EQ(moved.value().moved_to_trash, big.size);
#ifndef _WIN32 // there the recycle bin is the system's, not one in the fixture home
  EXPECT_TRUE(std::filesystem::exists(trashed_entry(f, "big") + "/a.bin"));
#endif
  const auto after = list(index, listing(f.root));
  EXPECT_EQ(after.total_children, 7U);
  EXPECT_EQ(named(after.children, "big"), nullptr);
  // Three items go: big and its two files, a.bin and b.bin.
  EXPECT_EQ(after.items, before.items - 3);
#ifndef _WIN32                                  // Wine lists no host link whose target is gone
  EXPECT_TRUE(f.tree.exists("home/data/link")); // the link to it stays, as a link
#endif
  // The files inside went with their folder, so they are gone from the index as well.
  auto again = cmd::trash_index_item(index, f.at("big/a.bin"), f.env);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text, f.at("big/a.bin") + " is not in the explore index");
}

TEST(ExploreTrash, RefusalsAndFailuresChangeNothing) {
  ExploreCommandsFixture f;
  // Explored from the home, so that its protected folders are inside the index.
#ifdef _WIN32
  const std::string cache = "home/AppData/Local";
#else
  const std::string cache = "home/.cache";
#endif
  f.tree.file(cache + "/app/blob", 10);
  f.tree.dir("home/.local/share");
  auto index = build_commands_index(f.home);
  f.tree.file("home/data/later.txt", 10); // on disk, never indexed
  const auto before = list(index, listing(f.home));
  struct Case {
    std::string path;
    std::string error_start;
  };
  // Four refusals: an unindexed file; an indexed file spelled with "..", which is matched as
  // written and not resolved; the explored root itself; and a protected cache folder. Only the
  // start of each message is compared.
  const Case cases[] = {
      {f.home + "/data/later.txt", f.home + "/data/later.txt is not in the explore index"},
      {f.home + "/../home/data/e.zip", f.home + "/../home/data/e.zip is not in the explore index"},
      {f.home, f.home + " is the explored folder itself"},
      {f.tree.path(cache), f.tree.path(cache) + ": refused"},
  };
  for (const auto& c : cases) {
    auto answer = cmd::trash_index_item(index, c.path, f.env);
    ASSERT_FALSE(answer.ok()) << c.path;
    // rfind at position 0 is a prefix test, so anything after the expected start is allowed.
    EXPECT_EQ(answer.error().text.rfind(c.error_start, 0), 0U) << answer.error().text;
  }
  EXPECT_TRUE(f.tree.exists("home/data/later.txt"));
  EXPECT_TRUE(f.tree.exists(cache + "/app/blob"));

#ifndef _WIN32 // there the recycle bin is the system's: no fixture can stand in its way
  // The trash cannot be made (a file stands where its folder would be): the move fails.
  std::filesystem::remove_all(f.home + "/.local/share");
  f.tree.text_file("home/.local/share", "in the way");
  // e.zip is an allowed item and only the move itself fails; its error begins with the path and a
  // colon.
  auto failed = cmd::trash_index_item(index, f.at("e.zip"), f.env);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text.rfind(f.at("e.zip") + ": ", 0), 0U) << failed.error().text;
  EXPECT_TRUE(f.tree.exists("home/data/e.zip"));
#endif

  // Neither the refusals nor the failed move change the index: size, items and listing are as
  // before, and e.zip is still listed.
  const auto after = list(index, listing(f.home));
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.items, before.items);
  EXPECT_EQ(entry_names(after.children), entry_names(before.children));
  EXPECT_NE(named(list(index, listing(f.root)).children, "e.zip"), nullptr);
}

// The commands as the window runs them: the dispatcher with the run's record and its jobs. The
// index build waits at a gate until the test opens it.
struct ExploreCommandsWindow {
  ExploreCommandsFixture f;
  // Held closed until the test opens it, so the build's running state can be observed without a
  // race.
  Gate gate;
  Pushes pushes{"explore"};
  cmd::ReportedItems reported;
  // The jobs report through pushes and build the index with a function that first waits at the
  // gate and then builds as usual with the given options and progress.
  cmd::Jobs jobs{pushes.sink(),
                 [this](const std::string& root, const core::IndexBuildOptions& options,
                        core::IndexProgress& progress) {
                   gate.pass();
                   return core::build_index(root, options, progress);
                 }};

  // Runs a command as the window would, with the run's reported record and jobs; a successful
  // answer holds JSON text, parsed here, and a failure yields null after being recorded.
  json call(const std::string& name, const json& args) {
    auto answer = cmd::dispatch(name, args, f.env, &reported, &jobs);
    EXPECT_TRUE(answer.has_value()) << name;
    EXPECT_TRUE(answer->ok()) << name << ": " << answer->error().text;
    return answer->ok() ? json::parse(answer->value()) : json();
  }
  // The opposite expectation: returns the error text of a refused command, or an empty string if
  // it succeeded.
  std::string error(const std::string& name, const json& args) {
    auto answer = cmd::dispatch(name, args, f.env, &reported, &jobs);
    EXPECT_TRUE(answer.has_value()) << name;
    EXPECT_FALSE(answer->ok()) << name << ": " << answer->value();
    return answer->ok() ? "" : answer->error().text;
  }
  // Well-formed listing arguments for one level of a folder, 50 entries from the start.
  json list_args(const std::string& path) const {
    return {{"path", path}, {"sizeMode", "apparent"}, {"offset", 0}, {"limit", 50}, {"depth", 1}};
  }
};

// Before any build the status is idle with every counter at zero, and both queries answer "No
// explore index".
TEST(ExploreCommands, FromNoIndexThroughTheBuildToListingAndTrashing) {
  ExploreCommandsWindow w;
  const auto idle =
      cmd::dispatch("get_explore_status", json::object(), w.f.env, &w.reported, &w.jobs);
  ASSERT_TRUE(idle && idle->ok());
  EXPECT_EQ(idle->value(), R"({"state":"idle","root":"","entries":0,"bytes":0,"disk_bytes":0,)"
                           R"("folders_queued":0,"elapsed_ms":0,"complete":false,"error":"",)"
                           R"("from_file":false})");
  EXPECT_EQ(w.error("list_explore_folder", w.list_args(w.f.root)), "No explore index");
  EXPECT_EQ(w.error("trash_explore_item", {{"path", w.f.at("e.zip")}}), "No explore index");

  const auto started = w.call("start_explore", {{"rootPath", w.f.root}});
  EXPECT_EQ(started["state"], "running");
  EXPECT_EQ(started["root"], w.f.root);
  // Held at the gate: the queries wait for the build, the status answers.
  EXPECT_EQ(w.error("list_explore_folder", w.list_args(w.f.root)),
            "The explore index is still being built");
  EXPECT_EQ(w.error("trash_explore_item", {{"path", w.f.at("e.zip")}}),
            "The explore index is still being built");
  EXPECT_EQ(w.call("get_explore_status", json::object())["state"], "running");
  w.gate.open();

  // wait_end returns the end status pushed for that root; the status command must then give the
  // same object.
  const auto end = w.pushes.wait_end(w.f.root);
  EXPECT_EQ(end["state"], "done");
  EXPECT_EQ(end["complete"], true);
  EXPECT_EQ(end["error"], "");
  const auto status = w.call("get_explore_status", json::object());
  EXPECT_EQ(status, end);

  const auto top = w.call("list_explore_folder", w.list_args(w.f.root));
  // The index's entries count the root's items plus the root itself, so entries = items + 1.
  EXPECT_EQ(end["entries"], top["items"].get<std::uint64_t>() + 1);
  EXPECT_EQ(end["bytes"], top["size"]);
  EXPECT_EQ(end["disk_bytes"], top["disk_size"]);

  // Listed children may be trashed; an item the page was never shown may not, though indexed.
  const auto refused = w.error("trash_explore_item", {{"path", w.f.at("mid/c.txt")}});
  // mid/c.txt is indexed, but only data's own children were listed, so the reported record holds
  // no listing of it and its trashing is refused.
  EXPECT_NE(refused.find("refused: not among the items found"), std::string::npos) << refused;
  EXPECT_TRUE(w.f.tree.exists("home/data/mid/c.txt"));
  // e.zip was among the children just listed, so it goes.
  const auto moved = w.call("trash_explore_item", {{"path", w.f.at("e.zip")}});
  EXPECT_EQ(moved["outcomes"],
            json::array({{{"path", w.f.at("e.zip")}, {"kind", "gone"}, {"message", ""}}}));
  EXPECT_EQ(moved["moved_to_trash"], 400000);
  EXPECT_EQ(moved["size"], top["size"].get<std::uint64_t>() - 400000);
  EXPECT_FALSE(w.f.tree.exists("home/data/e.zip"));
  const auto after = w.call("get_explore_status", json::object());
  EXPECT_EQ(after["bytes"], moved["size"]);
  // The status follows the move: bytes match the new total and entries drop by one.
  EXPECT_EQ(after["entries"], end["entries"].get<std::uint64_t>() - 1);

  // The listed folder and children may be revealed (the reveal itself is the platform's).
  EXPECT_FALSE(w.reported.refusal(core::Reported::revealable_item, w.f.root).has_value());
  // Both the listed folder and a listed child may be revealed, but removing the listed root is
  // refused.
  EXPECT_FALSE(w.reported.refusal(core::Reported::revealable_item, w.f.at("big")).has_value());
  EXPECT_TRUE(w.reported.refusal(core::Reported::removable_item, w.f.root).has_value());
}

TEST(ExploreCommands, StopKeepsWhatWasReadAndRestartReplacesTheIndex) {
  ExploreCommandsWindow w;
  w.call("start_explore", {{"rootPath", w.f.root}});
  const auto stopping = w.call("stop_explore", json::object());
  EXPECT_EQ(stopping["root"], w.f.root);
  w.gate.open(); // the build starts with its stop already asked for
  const auto stopped = w.pushes.wait_end(w.f.root);
  EXPECT_EQ(stopped["state"], "stopped");
  EXPECT_EQ(stopped["complete"], false);
  // What the stopped build read is kept as an index marked incomplete, and its listing says so.
  const auto partial = w.call("list_explore_folder", w.list_args(w.f.root));
  EXPECT_EQ(partial["complete"], false);

  const auto other = w.f.at("mid");
  // A second start at mid replaces the index: data is then outside it, and mid lists its three
  // children c.txt, sub and many.
  EXPECT_EQ(w.call("start_explore", {{"rootPath", other}})["root"], other);
  const auto done = w.pushes.wait_end(other);
  EXPECT_EQ(done["state"], "done");
  EXPECT_EQ(w.error("list_explore_folder", w.list_args(w.f.root)),
            w.f.root + " is not in the explore index");
  EXPECT_EQ(w.call("list_explore_folder", w.list_args(other))["total_children"], 3);
}

TEST(ExploreCommands, ARootThatIsNoFolderIsRefusedAndTheIndexKept) {
  ExploreCommandsWindow w;
  // The gate is opened first, so every build here runs straight through.
  w.gate.open();
  w.call("start_explore", {{"rootPath", w.f.root}});
  w.pushes.wait_end(w.f.root);
  // Each bad root is refused with the system's message and number: a file gives os error 20, and a
  // missing or empty path gives os error 2.
  const std::pair<std::string, std::string> cases[] = {
      {w.f.at("e.zip"), "Cannot explore " + w.f.at("e.zip") + ": Not a directory (os error 20)"},
      {w.f.at("nothing"),
       "Cannot explore " + w.f.at("nothing") + ": No such file or directory (os error 2)"},
      {"", "Cannot explore : No such file or directory (os error 2)"},
  };
  for (const auto& [root, error] : cases) {
    EXPECT_EQ(w.error("start_explore", {{"rootPath", root}}), error);
  }
  // A refused start leaves the finished index and its state in place.
  EXPECT_EQ(w.call("get_explore_status", json::object())["state"], "done");
  EXPECT_EQ(w.call("list_explore_folder", w.list_args(w.f.root))["total_children"], 8);
}

TEST(ExploreCommands, ArgumentErrorsNameTheKeyAndCommand) {
  ExploreCommandsWindow w;
  // Each case breaks one key of otherwise valid arguments; the message names that key, the command
  // and what was expected.
  const std::pair<json, std::string> cases[] = {
      {{{"path", "/"}, {"sizeMode", "bytes"}, {"offset", 0}, {"limit", 1}, {"depth", 1}},
       "invalid args `sizeMode` for command `list_explore_folder`: invalid value: a string that "
       "names no choice, expected `apparent` or `disk`"},
      {{{"path", "/"}, {"sizeMode", 1}, {"offset", 0}, {"limit", 1}, {"depth", 1}},
       "invalid args `sizeMode` for command `list_explore_folder`: invalid type: integer `1`, "
       "expected `apparent` or `disk`"},
      {{{"path", "/"}, {"sizeMode", "disk"}, {"offset", 0}, {"limit", 1}, {"depth", 3}},
       "invalid args `depth` for command `list_explore_folder`: invalid value: integer `3`, "
       "expected an integer from 1 to 2"},
      {{{"path", "/"}, {"sizeMode", "disk"}, {"offset", 0}, {"limit", 1}, {"depth", 0}},
       "invalid args `depth` for command `list_explore_folder`: invalid value: integer `0`, "
       "expected an integer from 1 to 2"},
      {{{"path", "/"}, {"sizeMode", "disk"}, {"offset", -1}, {"limit", 1}, {"depth", 1}},
       "invalid args `offset` for command `list_explore_folder`: invalid value: integer `-1`, "
       "expected u64"},
      {{{"path", "/"}, {"sizeMode", "disk"}, {"offset", 0}, {"depth", 1}},
       "invalid args `limit` for command `list_explore_folder`: command list_explore_folder "
       "missing required key limit"},
  };
  for (const auto& [args, error] : cases) {
    EXPECT_EQ(w.error("list_explore_folder", args), error);
  }
  // A start with no arguments at all is refused for the missing rootPath.
  EXPECT_EQ(w.error("start_explore", json::object()),
            "invalid args `rootPath` for command `start_explore`: command start_explore missing "
            "required key rootPath");
  EXPECT_EQ(w.error("trash_explore_item", {{"path", 5}}),
            "invalid args `path` for command `trash_explore_item`: invalid type: integer `5`, "
            "expected a string");
}

// Without the reported record and jobs, every explore command is refused with a pointer to the
// terminal explorer.
TEST(ExploreCommands, WithoutTheWindowTheyAnswerWhereTheyRun) {
  ExploreCommandsFixture f;
  for (const char* name : {"start_explore", "stop_explore", "get_explore_status",
                           "list_explore_folder", "trash_explore_item"}) {
    // One object carries both rootPath and path, so each command finds the key it needs and the
    // refusal cannot come from the argument checks.
    auto answer = cmd::dispatch(name, {{"rootPath", f.root}, {"path", f.root}}, f.env);
    ASSERT_TRUE(answer.has_value()) << name;
    ASSERT_FALSE(answer->ok()) << name;
    EXPECT_EQ(answer->error().text,
              std::string(name) + " runs only in the window; from a terminal, use `cindral-cli "
                                  "explore DIR`");
  }
}

} // namespace
} // namespace cindral::test
