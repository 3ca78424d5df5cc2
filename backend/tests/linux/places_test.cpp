// Where the user's folders are found on Linux: $HOME, the XDG variables, user-dirs.dirs, $TMPDIR.
#include "platform/environment.hpp"
#include "support/temp_tree.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace cindral::test {
namespace {

// Sets variables for one test and restores them afterwards.
class ScopedPlacesEnv {
public:
  // Only the first set of a name records the earlier value, so setting it twice still restores the
  // true original. A variable that was unset is saved as nullopt, so it is unset again afterwards
  // rather than set to an empty string.
  void set(const char* name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    apply(name, value);
  }
  // Restores every variable this object touched, including ones a test changed after SetUp.
  ~ScopedPlacesEnv() {
    for (const auto& [name, value] : saved_) {
      apply(name.c_str(), value);
    }
  }

private:
  // A value is written with overwrite on, and no value removes the variable.
  static void apply(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

class Places : public ::testing::Test {
protected:
  // HOME points at the temporary tree, and the XDG variables and TMPDIR are removed. Every path
  // then comes from the defaults, so the machine's own environment cannot leak into the expected
  // values.
  void SetUp() override {
    env.set("HOME", tree.root());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_DATA_DIRS", "TMPDIR"}) {
      env.set(name, std::nullopt);
    }
  }
  // Declared before env, so the tree exists when SetUp reads its root, and members are destroyed
  // in reverse order, so env restores the variables before the tree goes.
  TempTree tree;
  ScopedPlacesEnv env;
};

TEST_F(Places, DefaultsUnderHome) {
  const auto p = platform::resolve_places();
  EXPECT_EQ(p.home, tree.root());
  EXPECT_EQ(p.downloads, tree.root() + "/Downloads");
  EXPECT_EQ(p.config_home, tree.root() + "/.config");
  EXPECT_EQ(p.data_home, tree.root() + "/.local/share");
  EXPECT_EQ(p.trash_home, tree.root() + "/.local/share/Trash");
  // The temporary folder ends with a slash, both in this default and when it comes from TMPDIR.
  EXPECT_EQ(p.temp, "/tmp/");
  EXPECT_EQ(p.data_dirs, (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
}

TEST_F(Places, DownloadDirFromUserDirs) {
  struct Case {
    const char* line;
    std::string expected;
  };
  // Each case rewrites user-dirs.dirs with a desktop line first, so the parser must pick the
  // download key out of several. "$HOME" expands to the home, an absolute path is kept, and a
  // relative or commented-out line falls back to ~/Downloads.
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"", tree.root() + "/Téléchargements"},
      {"XDG_DOWNLOAD_DIR=\"/srv/dl\"", "/srv/dl"},
      {"XDG_DOWNLOAD_DIR=\"relative/dl\"", tree.root() + "/Downloads"}, // not absolute: ignored
      {"# XDG_DOWNLOAD_DIR=\"/srv/dl\"", tree.root() + "/Downloads"},
  };
  for (const auto& c : cases) {
    tree.text_file(".config/user-dirs.dirs",
                   std::string("XDG_DESKTOP_DIR=\"$HOME/Desk\"\n") + c.line + "\n");
    EXPECT_EQ(platform::resolve_places().downloads, c.expected) << c.line;
  }
}

// The user's own folders, each from user-dirs.dirs or its default name under the home.
TEST_F(Places, UserFoldersFromUserDirsWithTheirDefaults) {
  const std::string h = tree.root();
  // The folders come in a fixed order: desktop, documents, downloads, music, pictures, videos,
  // templates, public. Without user-dirs.dirs, each is its default name under the home.
  EXPECT_EQ(
      platform::resolve_places().user_dirs,
      (std::vector<std::string>{h + "/Desktop", h + "/Documents", h + "/Downloads", h + "/Music",
                                h + "/Pictures", h + "/Videos", h + "/Templates", h + "/Public"}));
  // "XDG_VIDEOS_DIRX" must not count as the videos key, a relative music path is ignored, and
  // "$HOME/" expands to the home plus a slash. Keys that are absent keep their defaults.
  tree.text_file(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                                           "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
                                           "XDG_MUSIC_DIR=\"relative\"\n"
                                           "XDG_PUBLICSHARE_DIR=\"$HOME/\"\n"
                                           "XDG_VIDEOS_DIRX=\"/srv/not-this-key\"\n");
  const auto p = platform::resolve_places();
  EXPECT_EQ(p.user_dirs,
            (std::vector<std::string>{h + "/Bureau", "/srv/docs", h + "/Downloads", h + "/Music",
                                      h + "/Pictures", h + "/Videos", h + "/Templates", h + "/"}));
  EXPECT_EQ(p.state_home, h + "/.local/state");
  env.set("XDG_STATE_HOME", h + "/state");
  EXPECT_EQ(platform::resolve_places().state_home, h + "/state");
}

// A relative XDG_CONFIG_HOME is ignored in favour of ~/.config. The trash follows XDG_DATA_HOME.
// In "/a:relative::/b", the relative and empty entries are dropped.
TEST_F(Places, EnvironmentOverrides) {
  env.set("XDG_DATA_HOME", tree.root() + "/data");
  env.set("XDG_CONFIG_HOME", "relative/ignored");
  env.set("TMPDIR", tree.root() + "/t");
  env.set("XDG_DATA_DIRS", "/a:relative::/b");
  const auto p = platform::resolve_places();
  EXPECT_EQ(p.trash_home, tree.root() + "/data/Trash");
  EXPECT_EQ(p.config_home, tree.root() + "/.config");
  EXPECT_EQ(p.temp, tree.root() + "/t/");
  EXPECT_EQ(p.data_dirs, (std::vector<std::string>{"/a", "/b"}));
}

// Only checks that the home is non-empty and absolute, since the account database entry differs
// from machine to machine.
TEST_F(Places, RelativeHomeFallsBackToPasswd) {
  env.set("HOME", "not/absolute");
  const auto p = platform::resolve_places();
  EXPECT_FALSE(p.home.empty());
  EXPECT_EQ(p.home.front(), '/');
}

} // namespace
} // namespace cindral::test
