// The per-volume trash against another local user: a `.Trash` that user made, entries of it
// swapped for links while we empty, measure and trash, and the trash folders' own checks. The
// other user is a forked child running as uid 65534; we run as root.
#include "platform/linux/trash_dirs.hpp"
#include "platform/linux/trash_report.hpp"
#include "platform/trash.hpp"
#include "support/loop_volume.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cindral::test {
namespace {

namespace fs = std::filesystem;
using platform::list_trash;
using platform::measure_trash;
using platform::move_to_trash;
using platform::remove_listed_trash;
using platform::trash_dirs;

constexpr uid_t kOther = 65534;
constexpr int kPreciousFiles = 200;
const std::string kAttackerUid = std::to_string(getuid());
const std::string kAttackInfo = "[Trash Info]\nPath=x\nDeletionDate=2024-01-15T12:00:00\n";

std::string numbered(int n) {
  std::string name = "f000";
  name.replace(4 - std::to_string(n).size(), std::string::npos, std::to_string(n));
  return name;
}

// Forks a child that becomes uid and gid 65534 with no other groups and runs `body`; exits 0
// only when the switch and the body succeeded. Returns the child's pid (-1 when fork failed).
pid_t fork_as_other_user(const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const bool switched = setgroups(0, nullptr) == 0 && setresgid(kOther, kOther, kOther) == 0 &&
                          setresuid(kOther, kOther, kOther) == 0;
    _exit(switched && body() ? 0 : 1);
  }
  return pid;
}

bool as_other_user(const std::function<bool()>& body) {
  const pid_t pid = fork_as_other_user(body);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A child of the other user that swaps two names of a folder it owns, atomically, until stopped.
class Swapper {
public:
  Swapper(const std::string& a, const std::string& b)
      : pid_(fork_as_other_user([a, b] {
          for (;;) {
            renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
          }
          return true;
        })) {}
  ~Swapper() { stop(); }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  bool running() const { return pid_ > 0; }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

private:
  pid_t pid_;
};

// Notes what a swapped name is each time it is looked at, so a test can go on until the swap
// was seen both ways: a race that never happened proves nothing.
struct SwapWitness {
  std::string name;
  bool saw_link = false;
  bool saw_folder = false;
  static constexpr int kMinRounds = 40;
  static constexpr int kMaxRounds = 20000;
  bool more(int round) {
    struct stat st {};
    if (lstat(name.c_str(), &st) == 0) {
      (S_ISLNK(st.st_mode) ? saw_link : saw_folder) = true;
    }
    return round < kMinRounds || (round < kMaxRounds && !seen_both());
  }
  bool seen_both() const { return saw_link && saw_folder; }
  // Looks until the swapping child is seen at work, so a busy machine that is slow to start it
  // cannot make the race an empty one. Answers whether it was.
  bool wait_for_swapping() {
    SwapWitness fresh{name};
    for (int look = 0; look < 10'000'000 && !fresh.seen_both(); ++look) {
      (void)fresh.more(kMaxRounds);
      if (look % 1000 == 999) {
        sched_yield();
      }
    }
    return fresh.seen_both();
  }
};

// 200 files the victim keeps, named as the trashed items are, so that any removal or move
// that was redirected into them shows.
void make_precious(TempTree& tree, const std::string& folder) {
  for (int n = 0; n < kPreciousFiles; ++n) {
    tree.text_file(folder + "/" + numbered(n), "precious " + numbered(n));
  }
}

void expect_precious_intact(const TempTree& tree, const std::string& folder) {
  ASSERT_EQ(std::distance(fs::directory_iterator(tree.path(folder)), fs::directory_iterator()),
            kPreciousFiles);
  for (int n = 0; n < kPreciousFiles; ++n) {
    EXPECT_EQ(tree.read(folder + "/" + numbered(n)), "precious " + numbered(n)) << n;
  }
}

// A trash folder holding items f000..f199, each with its info file.
void fill_trash(const std::string& trash) {
  fs::create_directories(trash + "/files");
  fs::create_directories(trash + "/info");
  for (int n = 0; n < kPreciousFiles; ++n) {
    std::ofstream(trash + "/files/" + numbered(n)) << "trashed";
    std::ofstream(trash + "/info/" + numbered(n) + ".trashinfo") << kAttackInfo;
  }
  for (const auto* path : {"", "/files", "/info"}) {
    chmod((trash + path).c_str(), 0700);
  }
}

// Emptying as the commands do it: the trash listed, then its folders opened again and only the
// listing removed. The errors met.
std::vector<std::string> empty_listed(const core::Places& places,
                                      const std::vector<std::string>& mounts) {
  const auto listing = list_trash(trash_dirs(places, mounts));
  return remove_listed_trash(trash_dirs(places, mounts), listing).errors;
}

std::size_t entries_in(const std::string& folder) {
  std::error_code error;
  std::size_t count = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    ++count;
  }
  return count;
}

// A fixture home beside a loop volume whose root is world-writable and sticky, as a shared
// data disk is; the other user can reach both.
struct SharedVolume {
  TempTree tree;
  LoopVolume volume{tree, "vol"};
  core::Places places = env_for_home(tree.path("home")).places;
  SharedVolume() {
    chmod(tree.root().c_str(), 0755);
    if (volume.mounted()) {
      chmod(volume.mount_point().c_str(), 01777);
    }
    tree.dir("home");
  }
  std::vector<std::string> mounts() const { return {volume.mount_point()}; }
};

#define REQUIRE_OTHER_USER(ok)                                                                     \
  if (!(ok)) {                                                                                     \
    GTEST_SKIP() << "cannot act as uid 65534 here (not root?)";                                    \
  }

// The other user owns `.Trash` and swaps our `.Trash/$uid` with a link into our home while we
// empty and measure: the home folder the link names keeps every byte, and the trash the other
// user could reach is never touched.
TEST(TrashAttack, SwappedSharedTrashNeverLeadsEmptyingIntoTheHome) {
  SharedVolume s;
  REQUIRE_MOUNTED(s.volume);
  make_precious(s.tree, "home/files");
  s.tree.dir("home/info");
  const std::string shared = s.volume.path(".Trash");
  REQUIRE_OTHER_USER(as_other_user([&] {
    return mkdir(shared.c_str(), 0777) == 0 && chmod(shared.c_str(), 01777) == 0 &&
           symlink(s.tree.path("home").c_str(), (shared + "/lure").c_str()) == 0;
  }));
  fill_trash(shared + "/" + kAttackerUid); // ours, from before the other user turned on us
  Swapper swapper(shared + "/" + kAttackerUid, shared + "/lure");
  ASSERT_TRUE(swapper.running());
  SwapWitness witness{shared + "/" + kAttackerUid};
  ASSERT_TRUE(witness.wait_for_swapping());
  for (int round = 0; witness.more(round); ++round) {
    EXPECT_EQ(measure_trash(trash_dirs(s.places, s.mounts())).count, 0U);
    EXPECT_TRUE(empty_listed(s.places, s.mounts()).empty());
  }
  swapper.stop();
  EXPECT_TRUE(witness.saw_link && witness.saw_folder) << "the swap was never seen";
  expect_precious_intact(s.tree, "home/files");
  const std::string real =
      fs::is_symlink(shared + "/lure") ? shared + "/" + kAttackerUid : shared + "/lure";
  EXPECT_EQ(entries_in(real + "/files"), std::size_t{kPreciousFiles})
      << "an untrusted trash was used";
}

// The same swap while we trash many files: each lands in our own `.Trash-$uid`, none in the
// folder the other user's link names.
TEST(TrashAttack, SwappedSharedTrashNeverReceivesTrashedFiles) {
  SharedVolume s;
  REQUIRE_MOUNTED(s.volume);
  const std::string shared = s.volume.path(".Trash");
  const std::string catcher = s.volume.path("catcher");
  REQUIRE_OTHER_USER(as_other_user([&] {
    return mkdir(shared.c_str(), 0777) == 0 && chmod(shared.c_str(), 01777) == 0 &&
           mkdir(catcher.c_str(), 0777) == 0 && chmod(catcher.c_str(), 0777) == 0 &&
           mkdir((catcher + "/files").c_str(), 0777) == 0 &&
           chmod((catcher + "/files").c_str(), 0777) == 0 &&
           mkdir((catcher + "/info").c_str(), 0777) == 0 &&
           chmod((catcher + "/info").c_str(), 0777) == 0 &&
           symlink(catcher.c_str(), (shared + "/lure").c_str()) == 0;
  }));
  fill_trash(shared + "/" + kAttackerUid);
  constexpr int kMinItems = 300;
  constexpr int kMaxItems = 3000;
  Swapper swapper(shared + "/" + kAttackerUid, shared + "/lure");
  ASSERT_TRUE(swapper.running());
  std::vector<std::string> refused;
  SwapWitness witness{shared + "/" + kAttackerUid};
  ASSERT_TRUE(witness.wait_for_swapping());
  int items = 0;
  for (; items < kMinItems || (items < kMaxItems && !witness.seen_both()); ++items) {
    (void)witness.more(items);
    const std::string item = "vol/items/item" + std::to_string(items);
    s.tree.text_file(item, item);
    auto moved = move_to_trash(s.tree.path(item), s.places);
    if (!moved.ok()) {
      refused.push_back(moved.error().text);
    }
  }
  swapper.stop();
  EXPECT_TRUE(witness.saw_link && witness.saw_folder) << "the swap was never seen";
  EXPECT_TRUE(refused.empty()) << refused.front();
  EXPECT_EQ(entries_in(catcher + "/files"), 0U);
  EXPECT_EQ(entries_in(catcher + "/info"), 0U);
  const std::string own = s.volume.path(".Trash-" + kAttackerUid);
  EXPECT_EQ(entries_in(own + "/files"), static_cast<std::size_t>(items));
  EXPECT_EQ(entries_in(own + "/info"), static_cast<std::size_t>(items));
  const std::string real =
      fs::is_symlink(shared + "/lure") ? shared + "/" + kAttackerUid : shared + "/lure";
  EXPECT_EQ(entries_in(real + "/files"), std::size_t{kPreciousFiles});
}

// When the other user holds the only trash names we could use, moving in is refused and the
// command's answer says so: the item stays, nothing lands in the other user's folder.
TEST(TrashAttack, RefusedTrashReadsAsAnErrorOfTheCommand) {
  const struct {
    const char* name;
    bool as_link; // `.Trash-$uid` a link to the other user's folder, else that folder itself
  } cases[] = {{"their folder", false}, {"a link to their folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SharedVolume s;
    REQUIRE_MOUNTED(s.volume);
    const std::string own = s.volume.path(".Trash-" + kAttackerUid);
    const std::string theirs = s.volume.path("theirs");
    REQUIRE_OTHER_USER(as_other_user([&] {
      const std::string made = c.as_link ? theirs : own;
      bool ok = mkdir(made.c_str(), 0777) == 0 && chmod(made.c_str(), 0777) == 0;
      for (const char* sub : {"/files", "/info"}) {
        ok = ok && mkdir((made + sub).c_str(), 0777) == 0 && chmod((made + sub).c_str(), 0777) == 0;
      }
      return ok && (!c.as_link || symlink(theirs.c_str(), own.c_str()) == 0);
    }));
    const std::string item = s.tree.text_file("vol/item.txt", "item bytes");
    const nlohmann::json args = {
        {"items", {{{"path", item}, {"size", 10}, {"move_to_trash", true}}}}};
    auto answer =
        run_process({cli_path(), "delete_items", args.dump()}, {{"HOME", s.tree.path("home")}});
    ASSERT_EQ(answer.exit_code, 0) << answer.err;
    const auto result = nlohmann::json::parse(answer.out);
    EXPECT_EQ(result["deleted_count"], 0);
    ASSERT_EQ(result["errors"].size(), 1U) << answer.out;
    EXPECT_NE(result["errors"][0].get<std::string>().find("no usable trash folder"),
              std::string::npos)
        << answer.out;
    EXPECT_EQ(s.tree.read("vol/item.txt"), "item bytes");
    const std::string landing = c.as_link ? theirs : own;
    EXPECT_EQ(entries_in(landing + "/files"), 0U);
    EXPECT_EQ(entries_in(landing + "/info"), 0U);
    EXPECT_FALSE(fs::exists(s.tree.path("home/.local/share/Trash/files/item.txt")));
  }
}

// Which trash folders of a volume are used for moving in, and which are read and emptied.
// Every case plants a bait item in the place that must not be used; it survives emptying.
TEST(TrashAttack, TrashFolderChecks) {
  const std::string shared_mine = ".Trash/" + kAttackerUid;
  const std::string own = ".Trash-" + kAttackerUid;
  const auto sticky_root_trash = [](const LoopVolume& v) {
    fs::create_directory(v.path(".Trash"));
    chmod(v.path(".Trash").c_str(), 01777);
  };
  const auto root_folder = [](const LoopVolume& v, const std::string& relative) {
    fill_trash(v.path(relative));
  };
  struct Case {
    const char* name;
    std::function<void(const LoopVolume&)> prepare;
    std::string put_into;            // where the item goes, relative to the mount; "" refused
    std::vector<std::string> listed; // trash folders read and emptied
    std::string bait;                // a trashed file that must survive everything
  };
  const Case cases[] = {
      {"root's sticky .Trash", sticky_root_trash, shared_mine, {shared_mine}, ""},
      {".Trash of another user",
       [&](const LoopVolume& v) {
         sticky_root_trash(v);
         root_folder(v, shared_mine);
         ASSERT_EQ(chown(v.path(".Trash").c_str(), kOther, kOther), 0);
       },
       own,
       {own},
       shared_mine + "/files/f000"},
      {".Trash/$uid of another user",
       [&](const LoopVolume& v) {
         sticky_root_trash(v);
         root_folder(v, shared_mine);
         ASSERT_EQ(chown(v.path(shared_mine).c_str(), kOther, kOther), 0);
       },
       own,
       {own},
       shared_mine + "/files/f000"},
      {".Trash/$uid a link",
       [&](const LoopVolume& v) {
         sticky_root_trash(v);
         root_folder(v, "elsewhere");
         fs::create_directory_symlink("../elsewhere", v.path(shared_mine));
       },
       own,
       {own},
       "elsewhere/files/f000"},
      {".Trash-$uid a link",
       [&](const LoopVolume& v) {
         root_folder(v, "elsewhere");
         fs::create_directory_symlink("elsewhere", v.path(own));
       },
       "",
       {},
       "elsewhere/files/f000"},
      {".Trash-$uid of another user",
       [&](const LoopVolume& v) {
         root_folder(v, own);
         ASSERT_EQ(chown(v.path(own).c_str(), kOther, kOther), 0);
       },
       "",
       {},
       own + "/files/f000"},
      {".Trash-$uid with files/ a link",
       [&](const LoopVolume& v) {
         root_folder(v, "elsewhere");
         fs::create_directory(v.path(own));
         fs::create_directory(v.path(own + "/info"));
         fs::create_directory_symlink("../elsewhere/files", v.path(own + "/files"));
       },
       "",
       {own},
       "elsewhere/files/f000"},
      {".Trash-$uid with info/ another user's",
       [&](const LoopVolume& v) {
         root_folder(v, own);
         ASSERT_EQ(chown(v.path(own + "/info").c_str(), kOther, kOther), 0);
       },
       "",
       {own},
       own + "/files/f000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SharedVolume s;
    REQUIRE_MOUNTED(s.volume);
    c.prepare(s.volume);
    s.tree.text_file("vol/item", "item bytes");
    auto moved = move_to_trash(s.volume.path("item"), s.places);
    if (c.put_into.empty()) {
      EXPECT_FALSE(moved.ok());
      EXPECT_EQ(s.tree.read("vol/item"), "item bytes");
    } else {
      ASSERT_TRUE(moved.ok()) << moved.error().text;
      EXPECT_EQ(s.tree.read("vol/" + c.put_into + "/files/item"), "item bytes");
    }
    const auto dirs = trash_dirs(s.places, s.mounts());
    std::vector<std::string> listed;
    for (const auto& dir : dirs) {
      listed.push_back(dir.path.substr(s.volume.mount_point().size() + 1));
    }
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(measure_trash(dirs).count, c.put_into.empty() ? 0U : 1U);
    // A trash folder with a problem lists nothing, so emptying never reaches into it.
    const auto errors = remove_listed_trash(dirs, list_trash(dirs)).errors;
    EXPECT_TRUE(errors.empty()) << errors.front();
    if (!c.bait.empty()) {
      EXPECT_EQ(s.tree.read("vol/" + c.bait), "trashed");
    }
    if (!c.put_into.empty()) {
      EXPECT_FALSE(fs::exists(s.volume.path(c.put_into + "/files/item")));
    }
  }
}

// Our own trash's files/ swapped for a link to a home folder while we empty it: the folder the
// link names keeps every byte; what is emptied is only ever the real files/.
TEST(TrashAttack, FilesFolderSwappedForALinkWhileEmptying) {
  TempTree tree;
  chmod(tree.root().c_str(), 0755);
  const core::Places places = env_for_home(tree.path("home")).places;
  make_precious(tree, "home/precious");
  fill_trash(places.trash_home);
  // The swapping child may be anyone able to rename in the trash; here that is only us.
  const std::string files = places.trash_home + "/files";
  const std::string lure = places.trash_home + "/lure";
  fs::create_directory_symlink(tree.path("home/precious"), lure);
  const pid_t pid = fork();
  if (pid == 0) {
    for (;;) {
      renameat2(AT_FDCWD, files.c_str(), AT_FDCWD, lure.c_str(), RENAME_EXCHANGE);
    }
  }
  ASSERT_GT(pid, 0);
  std::size_t refusals = 0;
  SwapWitness witness{files};
  ASSERT_TRUE(witness.wait_for_swapping());
  for (int round = 0; witness.more(round); ++round) {
    for (const auto& error : empty_listed(places, {})) {
      EXPECT_EQ(error.rfind(places.trash_home + ": files/ ", 0), 0U) << error;
      EXPECT_NE(error.find("; left untouched"), std::string::npos) << error;
      ++refusals;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(witness.saw_link && witness.saw_folder) << "the swap was never seen";
  expect_precious_intact(tree, "home/precious");
  if (fs::is_symlink(files)) {
    ASSERT_EQ(renameat2(AT_FDCWD, files.c_str(), AT_FDCWD, lure.c_str(), RENAME_EXCHANGE), 0);
  }
  EXPECT_TRUE(empty_listed(places, {}).empty());
  EXPECT_EQ(entries_in(files), 0U);
  EXPECT_EQ(entries_in(places.trash_home + "/info"), 0U);
  RecordProperty("refusals", static_cast<int>(refusals));
}

} // namespace
} // namespace cindral::test
