// Moving extra copies of verified duplicate groups to the trash, on a result at hand: what goes,
// what must stay (the last copy of a group, a copy whose kept twin changed, anything not in the
// result), hard links, a volume without a usable trash, and a copy swapped for a link while the
// command runs. The listing's record fields.
#include "commands/commands.hpp"
#include "support/disk_usage.hpp"
#include "support/loop_volume.hpp"
#include "support/temp_tree.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cindral::test {
namespace {

namespace fs = std::filesystem;

bool mentions(const std::vector<std::string>& errors, const std::string& part) {
  for (const auto& error : errors) {
    if (error.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string joined(const std::vector<std::string>& errors) {
  std::string out;
  for (const auto& error : errors) {
    out.append(error).append("\n");
  }
  return out;
}

cmd::KeptDuplicates verify(const std::string& root) {
  core::DuplicateScanProgress progress;
  core::DuplicateScanOptions options;
  options.min_size = 1;
  auto found = core::find_verified_duplicates(root, options, progress);
  EXPECT_TRUE(found.ok()) << found.error().text;
  return cmd::keep_duplicates(found.ok() ? std::move(found).value() : core::DuplicateScanResult{});
}

std::vector<std::string> kept_paths_of(const cmd::KeptDuplicates& kept, std::uint64_t id) {
  std::vector<std::string> out;
  for (const auto& group : kept.groups) {
    if (group.id == id) {
      for (const auto& copy : group.group.copies) {
        out.push_back(copy.path);
      }
    }
  }
  return out;
}

// home/data: group 1, 3 × 5000 bytes: a/one.bin, b/one.bin, c/one.bin; group 2, 2 × 3000 bytes
// (differing from u.bin only in the middle): x.txt, y.txt; u.bin alone.
struct VerifiedDuplicatesFixture {
  TempTree tree;
  std::string home = tree.dir("home");
  std::string root = tree.dir("home/data");
  core::Env env = env_for_home(home);
  std::string five = std::string(2500, 'a') + std::string(2500, 'b');
  std::string three = std::string(3000, 'x');
  std::string trash_files = home + "/.local/share/Trash/files";

  VerifiedDuplicatesFixture() {
    for (const char* folder : {"a", "b", "c"}) {
      tree.text_file("home/data/" + std::string(folder) + "/one.bin", five);
    }
    tree.text_file("home/data/x.txt", three);
    tree.text_file("home/data/y.txt", three);
    std::string other = three;
    other[1500] = 'o';
    tree.text_file("home/data/u.bin", other);
  }
  std::string at(const std::string& relative) const { return tree.path("home/data/" + relative); }
  std::size_t trashed() const {
    if (!fs::exists(trash_files)) {
      return 0;
    }
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(trash_files), {}));
  }
};

TEST(VerifiedDuplicatesList, GroupsByWasteWithStableIdsAndEachCopysFolder) {
  VerifiedDuplicatesFixture f;
  f.tree.set_times("home/data/x.txt", 1000000000, 1000000000);
  const auto listed = cmd::list_kept_duplicates(verify(f.root));
  EXPECT_TRUE(listed.complete);
  ASSERT_EQ(listed.groups.size(), 2U);
  const auto& first = listed.groups[0];
  EXPECT_EQ(first.id, 1U);
  EXPECT_EQ(first.size, 5000U);
  EXPECT_EQ(first.count, 3U);
  EXPECT_EQ(first.wasted_space, 10000U);
  ASSERT_EQ(first.files.size(), 3U);
  EXPECT_EQ(first.files[0].path, f.at("a/one.bin"));
  EXPECT_EQ(first.files[0].name, "one.bin");
  EXPECT_EQ(first.files[0].folder, f.at("a"));
  EXPECT_EQ(first.files[0].size, 5000U);
  const auto& second = listed.groups[1];
  EXPECT_EQ(second.id, 2U);
  EXPECT_EQ(second.wasted_space, 3000U);
  ASSERT_EQ(second.files.size(), 2U);
  EXPECT_EQ(second.files[0].modified, "2001-09-09T01:46:40");
}

TEST(VerifiedDuplicatesTrash, ExtraCopiesGoAndTheKeptOneStaysIdentical) {
  VerifiedDuplicatesFixture f;
  auto kept = verify(f.root);
  const std::uint64_t moved = du_bytes(f.at("a/one.bin")) + du_bytes(f.at("b/one.bin"));
  const auto result =
      cmd::trash_kept_duplicates(kept, {f.at("a/one.bin"), f.at("b/one.bin")}, f.env);
  EXPECT_TRUE(result.errors.empty()) << joined(result.errors);
  EXPECT_EQ(result.deleted_count, 2U);
  EXPECT_EQ(result.freed_space, 0U); // a move to the trash frees nothing
  EXPECT_EQ(result.moved_to_trash, moved);
  EXPECT_FALSE(f.tree.exists("home/data/a/one.bin"));
  EXPECT_FALSE(f.tree.exists("home/data/b/one.bin"));
  EXPECT_EQ(f.tree.read("home/data/c/one.bin"), f.five);
  EXPECT_EQ(f.trashed(), 2U);
  // The group is gone with its extra copies; the other keeps its id.
  ASSERT_EQ(kept.groups.size(), 1U);
  EXPECT_EQ(kept.groups[0].id, 2U);

  // The last copy is no longer in the result: a second call cannot take it.
  const auto again = cmd::trash_kept_duplicates(kept, {f.at("c/one.bin")}, f.env);
  EXPECT_EQ(again.deleted_count, 0U);
  EXPECT_TRUE(mentions(again.errors, f.at("c/one.bin") + ": refused: not a copy"))
      << joined(again.errors);
  EXPECT_EQ(f.tree.read("home/data/c/one.bin"), f.five);
}

TEST(VerifiedDuplicatesTrash, RefusalsLeaveEveryFileInPlace) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>(const VerifiedDuplicatesFixture&)> chosen;
    std::vector<std::string> errors; // parts, one error each
    std::size_t groups_left;
  };
  const Case cases[] = {
      {"every copy of a group",
       [](const VerifiedDuplicatesFixture& f) {
         return std::vector{f.at("x.txt"), f.at("y.txt")};
       },
       {"x.txt: refused: every copy of duplicate group 2 was chosen",
        "y.txt: refused: every copy of duplicate group 2 was chosen"},
       2},
      {"every copy of the larger group, named twice",
       [](const VerifiedDuplicatesFixture& f) {
         return std::vector{f.at("a/one.bin"), f.at("b/one.bin"), f.at("c/one.bin"),
                            f.at("c/one.bin")};
       },
       {"a/one.bin: refused: every copy of duplicate group 1",
        "b/one.bin: refused: every copy of duplicate group 1",
        "c/one.bin: refused: every copy of duplicate group 1"},
       2},
      {"a file that is in no group",
       [](const VerifiedDuplicatesFixture& f) { return std::vector{f.at("u.bin")}; },
       {"u.bin: refused: not a copy in the verified duplicates"},
       2},
      {"a folder of copies",
       [](const VerifiedDuplicatesFixture& f) { return std::vector{f.at("a")}; },
       {"/a: refused: not a copy in the verified duplicates"},
       2},
      {"a path that names a copy another way",
       [](const VerifiedDuplicatesFixture& f) { return std::vector{f.at("a/../a/one.bin")}; },
       {"refused: not a copy in the verified duplicates"},
       2},
  };
  for (const auto& c : cases) {
    VerifiedDuplicatesFixture f;
    auto kept = verify(f.root);
    const auto result = cmd::trash_kept_duplicates(kept, c.chosen(f), f.env);
    EXPECT_EQ(result.deleted_count, 0U) << c.name;
    EXPECT_EQ(result.freed_space, 0U) << c.name;
    ASSERT_EQ(result.errors.size(), c.errors.size()) << c.name << "\n" << joined(result.errors);
    for (const auto& part : c.errors) {
      EXPECT_TRUE(mentions(result.errors, part)) << c.name << ": " << part;
    }
    EXPECT_EQ(kept.groups.size(), c.groups_left) << c.name;
    EXPECT_EQ(f.trashed(), 0U) << c.name;
    for (const char* file : {"a/one.bin", "b/one.bin", "c/one.bin", "x.txt", "y.txt", "u.bin"}) {
      EXPECT_TRUE(f.tree.exists("home/data/" + std::string(file))) << c.name << ": " << file;
    }
  }
}

TEST(VerifiedDuplicatesTrash, AWholeGroupRefusedDoesNotHoldBackAnother) {
  VerifiedDuplicatesFixture f;
  auto kept = verify(f.root);
  const std::uint64_t moved = du_bytes(f.at("b/one.bin"));
  const auto result =
      cmd::trash_kept_duplicates(kept, {f.at("x.txt"), f.at("y.txt"), f.at("b/one.bin")}, f.env);
  EXPECT_EQ(result.deleted_count, 1U);
  EXPECT_EQ(result.moved_to_trash, moved);
  EXPECT_EQ(result.errors.size(), 2U) << joined(result.errors);
  EXPECT_FALSE(f.tree.exists("home/data/b/one.bin"));
  EXPECT_EQ(f.tree.read("home/data/x.txt"), f.three);
  EXPECT_EQ(f.tree.read("home/data/y.txt"), f.three);
  EXPECT_EQ(kept_paths_of(kept, 1), (std::vector{f.at("a/one.bin"), f.at("c/one.bin")}));
}

// The kept copy of group 2 (y.txt) is changed after the verification, before x.txt is moved.
TEST(VerifiedDuplicatesTrash, ACopyWhoseKeptTwinChangedStaysWithTheReason) {
  struct Case {
    const char* name;
    std::function<void(VerifiedDuplicatesFixture&)> change;
    std::string reason;
  };
  const Case cases[] = {
      {"edited in the middle",
       [](VerifiedDuplicatesFixture& f) {
         std::string edited = f.three;
         edited[1500] = 'e';
         f.tree.text_file("home/data/y.txt", edited);
       },
       " differ"},
      {"edited in its last byte",
       [](VerifiedDuplicatesFixture& f) {
         f.tree.text_file("home/data/y.txt", f.three.substr(0, 2999) + "z");
       },
       " differ"},
      {"deleted", [](VerifiedDuplicatesFixture& f) { fs::remove(f.at("y.txt")); }, "y.txt is gone"},
      {"grown",
       [](VerifiedDuplicatesFixture& f) { f.tree.text_file("home/data/y.txt", f.three + "x"); },
       "y.txt has changed size"},
      {"swapped for a link to the copy",
       [](VerifiedDuplicatesFixture& f) {
         fs::remove(f.at("y.txt"));
         f.tree.symlink(f.at("x.txt"), "home/data/y.txt");
       },
       "y.txt is a link"},
      {"swapped for a hard link of the copy",
       [](VerifiedDuplicatesFixture& f) {
         fs::remove(f.at("y.txt"));
         fs::create_hard_link(f.at("x.txt"), f.at("y.txt"));
       },
       "are the same file"},
  };
  for (const auto& c : cases) {
    VerifiedDuplicatesFixture f;
    auto kept = verify(f.root);
    c.change(f);
    const auto result = cmd::trash_kept_duplicates(kept, {f.at("x.txt")}, f.env);
    EXPECT_EQ(result.deleted_count, 0U) << c.name;
    ASSERT_EQ(result.errors.size(), 1U) << c.name;
    EXPECT_NE(result.errors[0].find(f.at("x.txt") + ": kept: no other copy of duplicate group 2"),
              std::string::npos)
        << c.name << ": " << result.errors[0];
    EXPECT_NE(result.errors[0].find(c.reason), std::string::npos)
        << c.name << ": " << result.errors[0];
    EXPECT_EQ(f.tree.read("home/data/x.txt"), f.three) << c.name;
    EXPECT_EQ(f.trashed(), 0U) << c.name;
    EXPECT_EQ(kept_paths_of(kept, 2).size(), 2U) << c.name; // still listed, as it was verified
  }
}

TEST(VerifiedDuplicatesTrash, AnotherKeptCopyStillVouchesWhenOneChanged) {
  VerifiedDuplicatesFixture f;
  auto kept = verify(f.root);
  f.tree.text_file("home/data/b/one.bin", std::string(5000, 'q'));
  const auto result = cmd::trash_kept_duplicates(kept, {f.at("a/one.bin")}, f.env);
  EXPECT_TRUE(result.errors.empty()) << joined(result.errors);
  EXPECT_EQ(result.deleted_count, 1U);
  EXPECT_EQ(f.tree.read("home/data/c/one.bin"), f.five);
}

TEST(VerifiedDuplicatesTrash, ACopyReplacedSinceVerificationStays) {
  VerifiedDuplicatesFixture f;
  auto kept = verify(f.root);
  // Same bytes, but another file than the one verified: not what the page was shown.
  f.tree.text_file("home/data/x.new", f.three); // made before the old one goes: another inode
  fs::rename(f.at("x.new"), f.at("x.txt"));
  const auto result = cmd::trash_kept_duplicates(kept, {f.at("x.txt")}, f.env);
  EXPECT_EQ(result.deleted_count, 0U);
  EXPECT_TRUE(mentions(result.errors, "x.txt: kept: it is no longer the file that was verified"))
      << joined(result.errors);
  EXPECT_TRUE(f.tree.exists("home/data/x.txt"));
}

// One outcome per path asked, in order, a path named twice answering as it did the first time;
// the errors are the messages of those that stayed, and everything but the copy that went is
// still there.
TEST(VerifiedDuplicatesTrash, EachPathAnswersWhatBecameOfIt) {
  VerifiedDuplicatesFixture f;
  auto kept = verify(f.root);
  fs::remove(f.at("b/one.bin")); // gone before the call
  using Kind = core::OutcomeKind;
  const std::pair<std::string, Kind> cases[] = {
      {f.at("a/one.bin"), Kind::gone}, {f.at("u.bin"), Kind::refused},
      {f.at("a/one.bin"), Kind::gone}, {f.at("b/one.bin"), Kind::missing},
      {f.at("x.txt"), Kind::refused},  {f.at("y.txt"), Kind::refused},
  };
  std::vector<std::string> paths;
  for (const auto& [path, kind] : cases) {
    paths.push_back(path);
  }
  const auto result = cmd::trash_kept_duplicates(kept, paths, f.env);
  ASSERT_EQ(result.outcomes.size(), std::size(cases));
  std::vector<std::string> errors;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& outcome = result.outcomes[i];
    EXPECT_EQ(outcome.path, cases[i].first);
    EXPECT_EQ(outcome.kind, cases[i].second) << cases[i].first << ": " << outcome.message;
    EXPECT_EQ(outcome.message.empty(), outcome.kind == Kind::gone) << outcome.message;
    if (outcome.kind != Kind::gone) {
      EXPECT_EQ(outcome.message.rfind(outcome.path + ": ", 0), 0U) << outcome.message;
      errors.push_back(outcome.message);
    }
  }
  EXPECT_EQ(result.errors, errors);
  EXPECT_EQ(result.deleted_count, 1U);
  EXPECT_EQ(f.trashed(), 1U);
  EXPECT_FALSE(f.tree.exists("home/data/a/one.bin"));
  EXPECT_EQ(f.tree.read("home/data/c/one.bin"), f.five);
  EXPECT_EQ(f.tree.read("home/data/x.txt"), f.three);
  EXPECT_EQ(f.tree.read("home/data/y.txt"), f.three);
  EXPECT_TRUE(f.tree.exists("home/data/u.bin"));
}

// A copy with a second name: the listed name moves with its bytes, and nothing is freed.
TEST(VerifiedDuplicatesTrash, AHardLinkedCopyGoesButFreesNothing) {
  VerifiedDuplicatesFixture f;
  fs::create_hard_link(f.at("x.txt"), f.tree.path("home/x-link.txt")); // outside the root
  auto kept = verify(f.root);
  const std::uint64_t moved = allocated_bytes(f.at("x.txt"));
  const auto result = cmd::trash_kept_duplicates(kept, {f.at("x.txt")}, f.env);
  EXPECT_TRUE(result.errors.empty()) << joined(result.errors);
  EXPECT_EQ(result.deleted_count, 1U);
  EXPECT_EQ(result.freed_space, 0U);
  EXPECT_EQ(result.moved_to_trash, moved);
  EXPECT_EQ(f.tree.read("home/x-link.txt"), f.three);
  EXPECT_EQ(f.tree.read("home/data/y.txt"), f.three);
}

TEST(VerifiedDuplicatesTrash, AVolumeWithoutAUsableTrashLosesNothing) {
  TempTree tree;
  const std::string home = tree.dir("home");
  LoopVolume volume(tree, "vol");
  REQUIRE_MOUNTED(volume);
  const std::string bytes(4000, 'v');
  tree.text_file("vol/one", bytes);
  tree.text_file("vol/two", bytes);
  std::ofstream(volume.path(".Trash-" + std::to_string(getuid()))) << "not a folder";
  auto kept = verify(volume.mount_point());
  ASSERT_EQ(kept.groups.size(), 1U);
  const auto result = cmd::trash_kept_duplicates(kept, {volume.path("two")}, env_for_home(home));
  EXPECT_EQ(result.deleted_count, 0U);
  EXPECT_EQ(result.freed_space, 0U);
  EXPECT_EQ(result.moved_to_trash, 0U);
  ASSERT_EQ(result.errors.size(), 1U);
  EXPECT_NE(result.errors[0].find(volume.path("two") + ": "), std::string::npos);
  EXPECT_NE(result.errors[0].find("no usable trash"), std::string::npos) << result.errors[0];
  EXPECT_EQ(tree.read("vol/one"), bytes);
  EXPECT_EQ(tree.read("vol/two"), bytes);
  EXPECT_EQ(kept_paths_of(kept, 1).size(), 2U);
  EXPECT_FALSE(fs::exists(home + "/.local/share/Trash/files"));
}

// While the command runs, another process keeps swapping the copy's name between the copy and a
// link to a file outside the result. Whatever the timing, the link's target and the kept copy
// stay as they were: the checks open without following links and the trash moves a name, never
// what a link points to.
TEST(VerifiedDuplicatesTrash, ACopySwappedForALinkNeverTakesItsTarget) {
  VerifiedDuplicatesFixture f;
  const std::string secret = f.tree.text_file("home/secret.txt", "do not move");
  auto kept = verify(f.root);
  const std::string copy = f.at("x.txt");
  const std::string parked = f.at("x.parked");
  const std::string link = f.at("x.link");
  fs::create_symlink(secret, link);
  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    for (;;) { // swap in the link, then put the copy back
      std::rename(copy.c_str(), parked.c_str());
      std::rename(link.c_str(), copy.c_str());
      std::rename(copy.c_str(), link.c_str());
      std::rename(parked.c_str(), copy.c_str());
    }
  }
  const auto result = cmd::trash_kept_duplicates(kept, {copy}, f.env);
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(f.tree.read("home/secret.txt"), "do not move");
  EXPECT_EQ(f.tree.read("home/data/y.txt"), f.three);
  if (result.deleted_count == 0) {
    EXPECT_EQ(result.errors.size(), 1U) << joined(result.errors);
  }
  // Whatever went is in the trash, never lost: the copy or, at worst, the link itself.
  std::size_t here = 0;
  for (const auto& name : {copy, parked, link}) {
    here += fs::exists(fs::symlink_status(name)) ? 1 : 0;
  }
  EXPECT_EQ(here + f.trashed(), 2U);
  EXPECT_LE(f.trashed(), 1U);
}

} // namespace
} // namespace cindral::test
