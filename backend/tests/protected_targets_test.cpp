// Folders that are never removed or emptied as a whole, through every command that removes:
// delete_items in both modes and clean_app_cache. Each refused target leaves the whole fixture as
// it was; an item inside each protected folder still goes.
#include "commands/commands.hpp"
#include "commands/protected_targets.hpp"
#include "support/temp_tree.hpp"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cindral::test {
namespace {

namespace fs = std::filesystem;

// Unmounts on scope exit, before the fixture's own cleanup could reach into the mount.
struct ScopedMount {
  std::string target;
  bool mounted = false;
  ScopedMount(const std::string& source, const std::string& where, const char* type,
              unsigned long flags)
      : target(where) {
    mounted = mount(source.c_str(), where.c_str(), type, flags, nullptr) == 0;
  }
  ~ScopedMount() {
    if (mounted) {
      umount2(target.c_str(), MNT_DETACH);
    }
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;
};

// Every entry below `root` (links not followed) with its content or link target.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const auto relative = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      out[relative] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[relative] = "folder";
    } else {
      out[relative] = "file of " + std::to_string(it->file_size());
    }
  }
  return out;
}

// A home at root/home/ann with every protected folder in it, each holding inside.txt and a
// cache-like folder "app" with a file, plus a tmpfs at root/mnt with its volume trash folders and
// the folder holding the home shown again at root/bind.
struct ProtectedTargetsFixture {
  TempTree tree;
  std::string home = tree.path("home/ann");
  core::Env env = env_for_home(home);
  std::unique_ptr<ScopedMount> mnt;
  std::unique_ptr<ScopedMount> bind;
  std::vector<std::string> folders = {
      "home/ann",
      "home/ann/Desktop",
      "home/ann/Documents",
      "home/ann/Downloads",
      "home/ann/Music",
      "home/ann/Pictures",
      "home/ann/Videos",
      "home/ann/Templates",
      "home/ann/Public",
      "home/ann/Mes documents",
      "home/ann/.config",
      "home/ann/.cache",
      "home/ann/.local/share",
      "home/ann/.local/state",
      "home/ann/.local/share/Trash/files",
      "home/ann/.local/share/Trash/info",
  };

  ProtectedTargetsFixture() {
    env.places.state_home = home + "/.local/state";
    env.places.user_dirs = {home + "/Desktop",   home + "/Mes documents", home + "/Downloads",
                            home + "/Music",     home + "/Pictures",      home + "/Videos",
                            home + "/Templates", home + "/Public"};
    for (const auto& folder : folders) {
      tree.text_file(folder + "/inside.txt", "inside");
      tree.text_file(folder + "/app/data", "cache bytes");
    }
    tree.symlink(tree.path("home"), "alias");        // the home's parent reached through a link
    tree.symlink(home, "home-link");                 // a link to the home
    tree.symlink(home, "home/ann/Desktop/shortcut"); // an ordinary name, pointing at the home
    tree.dir("mnt");
    tree.dir("bind");
    bind = std::make_unique<ScopedMount>(tree.path("home"), tree.path("bind"), "none", MS_BIND);
    mnt = std::make_unique<ScopedMount>("cindral-test", tree.path("mnt"), "tmpfs", 0);
    if (mnt->mounted) {
      for (const char* folder :
           {"mnt", "mnt/.Trash/1000/files", "mnt/.Trash-1000/files", "mnt/.Trash-1000/info"}) {
        tree.text_file(std::string(folder) + "/inside.txt", "inside");
        tree.text_file(std::string(folder) + "/app/data", "cache bytes");
      }
    }
  }

  std::vector<std::string> refused_targets() const {
    std::vector<std::string> targets = {
        home,
        home + "/",
        home + "/.",
        home + "//",
        tree.path("home//ann/../ann"),
        tree.path("alias/ann"),
        tree.path("home-link/"),
        tree.path("home-link/."),
        tree.path("home"), // holds the home
        tree.root(),       // holds it too
        home + "/Desktop",
        home + "/Mes documents", // a user folder moved by user-dirs.dirs
        home + "/Downloads/",
        home + "/Desktop/../Music",
        home + "/Pictures",
        home + "/Videos",
        home + "/Templates",
        home + "/Public",
        home + "/.config",
        home + "/.cache",
        home + "/.local/share",
        home + "/.local/state",
        home + "/.local", // holds the data and state folders
        home + "/.local/share/Trash",
        home + "/.local/share/Trash/files",
        home + "/.local/share/Trash/info",
        tree.path("alias/ann/.cache"),
    };
    if (mnt->mounted) {
      for (const char* folder :
           {"mnt", "mnt/", "mnt/.Trash", "mnt/.Trash/1000", "mnt/.Trash/1000/files",
            "mnt/.Trash-1000", "mnt/.Trash-1000/files", "mnt/.Trash-1000/info"}) {
        targets.push_back(tree.path(folder));
      }
    }
    return targets;
  }

  std::vector<std::string> folders_inside() const {
    std::vector<std::string> inside = folders;
    if (mnt->mounted) {
      for (const char* folder : {"mnt", "mnt/.Trash/1000/files", "mnt/.Trash-1000/files"}) {
        inside.emplace_back(folder);
      }
    }
    return inside;
  }
};

core::DeleteResult must_answer(const core::Result<core::DeleteResult>& r) {
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text);
  return r.ok() ? r.value() : core::DeleteResult{};
}

void expect_one_refusal(const core::DeleteResult& r, const std::string& target, const char* how) {
  EXPECT_EQ(r.deleted_count, 0U) << how << " " << target;
  EXPECT_EQ(r.freed_space, 0U) << how << " " << target;
  ASSERT_EQ(r.errors.size(), 1U) << how << " " << target;
  EXPECT_EQ(r.errors[0].rfind(target + ": refused: ", 0), 0U) << how << ": " << r.errors[0];
}

TEST(ProtectedTargets, EachIsRefusedByEveryRemovingCommandAndNothingIsTouched) {
  ProtectedTargetsFixture f;
  if (!f.mnt->mounted || !f.bind->mounted) {
    std::cerr << "this machine refuses mount: mount points, volume trash folders and bind mounts "
                 "not tried\n";
  }
  const auto before = snapshot(f.tree.root());
  for (const auto& target : f.refused_targets()) {
    for (bool to_trash : {false, true}) {
      const auto r = must_answer(cmd::delete_items({{{target, 7, to_trash}}}, f.env));
      expect_one_refusal(r, target, to_trash ? "trash" : "delete");
    }
    expect_one_refusal(must_answer(cmd::clean_app_cache({{target}}, f.env)), target, "clean");
    ASSERT_EQ(snapshot(f.tree.root()), before) << "touched by " << target;
  }
}

TEST(ProtectedTargets, ItemsInsideStayRemovable) {
  ProtectedTargetsFixture f;
  for (const auto& folder : f.folders_inside()) {
    const std::string cache = f.tree.path(folder + "/app");
    const auto cleaned = must_answer(cmd::clean_app_cache({{cache}}, f.env));
    EXPECT_EQ(cleaned.deleted_count, 1U) << folder;
    EXPECT_TRUE(cleaned.errors.empty()) << folder << ": " << cleaned.errors[0];
    EXPECT_TRUE(fs::is_empty(cache)) << folder;
    const auto deleted = must_answer(cmd::delete_items({{{cache, 1, false}}}, f.env));
    EXPECT_EQ(deleted.deleted_count, 1U) << folder;
    EXPECT_FALSE(f.tree.exists(folder + "/app")) << folder;
    EXPECT_TRUE(f.tree.exists(folder + "/inside.txt")) << folder;
  }
  if (f.bind->mounted) {
    f.tree.text_file("home/ann/Music/bound/data", "bound bytes");
    const std::string bound = f.tree.path("bind/ann/Music/bound");
    EXPECT_EQ(must_answer(cmd::clean_app_cache({{bound}}, f.env)).deleted_count, 1U);
    EXPECT_EQ(must_answer(cmd::delete_items({{{bound, 1, false}}}, f.env)).deleted_count, 1U);
    EXPECT_FALSE(f.tree.exists("home/ann/Music/bound"));
  }
  const std::string song = f.tree.text_file("home/ann/Music/song.txt", "la");
  const auto trashed = must_answer(cmd::delete_items({{{song, 1, true}}}, f.env));
  EXPECT_EQ(trashed.deleted_count, 1U);
  EXPECT_EQ(f.tree.read("home/ann/.local/share/Trash/files/song.txt"), "la");
}

TEST(ProtectedTargets, ALinkWithAnOrdinaryNameGoesAsTheLink) {
  for (bool to_trash : {false, true}) {
    ProtectedTargetsFixture f;
    const std::string link = f.home + "/Desktop/shortcut";
    const auto r = must_answer(cmd::delete_items({{{link, 1, to_trash}}}, f.env));
    EXPECT_EQ(r.deleted_count, 1U) << to_trash;
    EXPECT_FALSE(f.tree.exists("home/ann/Desktop/shortcut"));
    EXPECT_EQ(f.tree.read("home/ann/Desktop/inside.txt"), "inside");
    EXPECT_EQ(f.tree.read("home/ann/.config/inside.txt"), "inside");
    // Cache cleaning never takes a link as the folder to empty.
    const auto cleaned = must_answer(cmd::clean_app_cache({{f.tree.path("home-link")}}, f.env));
    EXPECT_EQ(cleaned.deleted_count, 0U);
    EXPECT_EQ(f.tree.read("home/ann/inside.txt"), "inside");
  }
}

TEST(ProtectedTargets, TheRootAndItsSpellingsAreRefusedWithoutAHome) {
  core::Places nowhere; // no home, no folders resolved
  const cmd::ProtectedTargets guarded(nowhere);
  for (const char* root : {"/", "//", "/.", "/..", "/tmp/..", "///"}) {
    const auto why = guarded.refusal(root);
    ASSERT_TRUE(why.has_value()) << root;
    EXPECT_EQ(why->rfind("refused: ", 0), 0U) << *why;
  }
  EXPECT_FALSE(guarded.refusal("/tmp/surely-not-protected").has_value());
}

// Another local user keeps exchanging a folder of theirs between an ordinary folder and a link to
// the folder that holds the home, so "swap/ann" names now a decoy, now the victim's home, while
// the victim's command runs on it. Whatever the command saw when it checked, the home must come
// through whole.
TEST(ProtectedTargets, AnotherUsersFolderSwappedForALinkNeverLeadsRemovalIntoTheHome) {
  constexpr uid_t kOther = 65534;
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to act as a second user";
  }
  ProtectedTargetsFixture f;
  const auto home_before = snapshot(f.home);
  chmod(f.tree.root().c_str(), 0755);
  const std::string theirs = f.tree.dir("theirs");
  f.tree.dir("theirs/swap/ann/junk");
  f.tree.symlink(f.tree.path("home"), "theirs/other");
  for (const char* entry :
       {"theirs", "theirs/swap", "theirs/swap/ann", "theirs/swap/ann/junk", "theirs/other"}) {
    ASSERT_EQ(lchown(f.tree.path(entry).c_str(), kOther, kOther), 0) << entry;
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(kOther) != 0 || setuid(kOther) != 0) {
      _exit(1);
    }
    const std::string a = theirs + "/swap";
    const std::string b = theirs + "/other";
    const std::string decoy = a + "/ann";
    for (;;) {
      // The decoy is remade by its owner, who cannot write through the link into the home.
      mkdir(decoy.c_str(), 0755);
      mkdir((decoy + "/junk").c_str(), 0755);
      renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
  }
  const std::string target = theirs + "/swap/ann";
  for (int round = 0; round < 300; ++round) {
    [[maybe_unused]] const auto deleted = cmd::delete_items({{{target, 1, false}}}, f.env);
    [[maybe_unused]] const auto cleaned = cmd::clean_app_cache({{target}}, f.env);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(fs::exists(f.home));
  EXPECT_EQ(snapshot(f.home), home_before);
}

} // namespace
} // namespace cindral::test
