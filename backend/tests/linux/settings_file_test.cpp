// The settings file on disk: defaults when missing, a damaged file set aside once with a notice,
// the atomic replacement (private modes, no leftovers, a link at the name replaced and never
// written through, a failed write leaving the old file whole), and the settings a process's
// environments carry.
#include "core/settings.hpp"
#include "platform/environment.hpp"
#include "platform/settings_file.hpp"
#include "support/file_flags.hpp"
#include "support/temp_tree.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace cindral::test {
namespace {

namespace fs = std::filesystem;

// The folder is two levels that do not exist yet, so a write must create both. The constructor and
// destructor drain the process-wide settings notice, so a notice left by one test cannot show up
// in the next.
struct SettingsFileFixture {
  TempTree tree;
  std::string folder = tree.path("config/cindral");
  std::string file = folder + "/settings.json";

  SettingsFileFixture() { (void)platform::take_settings_notice(); }
  ~SettingsFileFixture() { (void)platform::take_settings_notice(); }

  // Differs from the defaults in the fields the tests check, for example large_file_min_mb is 200
  // against the default 50.
  core::Settings sample() const {
    core::Settings s;
    s.large_file_min_mb = 200;
    s.old_download_days = 30;
    s.explore_root = "/srv/data";
    s.size_mode = "disk";
    s.excluded_folders = {"/srv/data/vm", "/srv/media"};
    return s;
  }
  // Sorted so the comparison does not depend on directory order. It shows that no temporary file
  // is left beside the settings file.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

// lstat reports a link's own mode rather than its target's. The 07777 mask drops the file type and
// keeps the permission, setuid, setgid and sticky bits.
mode_t settings_mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(SettingsFile, PathFollowsTheConfigurationFolder) {
  core::Places places;
  places.config_home = "/home/ann/.config";
  // The path is config_home plus "/cindral/settings.json". An empty or relative config_home gives
  // "", which the reader and writer treat as no file.
  EXPECT_EQ(platform::settings_file_path(places), "/home/ann/.config/cindral/settings.json");
  places.config_home = "";
  EXPECT_EQ(platform::settings_file_path(places), "");
  places.config_home = "relative";
  EXPECT_EQ(platform::settings_file_path(places), "");
}

TEST(SettingsFile, AMissingFileOrFolderGivesTheDefaultsSilently) {
  SettingsFileFixture f;
  // Covers three paths: a missing file, missing parent folders, and an empty path. All give the
  // defaults and no notice.
  for (const auto& path : {f.file, f.tree.path("nowhere/at/all/settings.json"), std::string()}) {
    const auto read = platform::read_settings_file(path);
    EXPECT_EQ(read.notice, "") << path;
    EXPECT_EQ(read.settings.large_file_min_mb, 50U);
    EXPECT_TRUE(read.settings.excluded_folders.empty());
  }
  EXPECT_FALSE(fs::exists(f.tree.path("config"))); // reading creates nothing
}

TEST(SettingsFile, WritingMakesPrivateFoldersAndAFileThatReadsBack) {
  SettingsFileFixture f;
  ASSERT_TRUE(platform::write_settings_file(f.file, f.sample()).ok());
  // Both created folder levels get 0700 and the file gets 0600.
  EXPECT_EQ(settings_mode_of(f.tree.path("config")), 0700U);
  EXPECT_EQ(settings_mode_of(f.folder), 0700U);
  EXPECT_EQ(settings_mode_of(f.file), 0600U);
  EXPECT_EQ(f.names(), std::vector<std::string>{"settings.json"}); // no temporary file left
  const auto read = platform::read_settings_file(f.file);
  EXPECT_EQ(read.notice, "");
  EXPECT_EQ(read.settings.large_file_min_mb, 200U);
  EXPECT_EQ(read.settings.size_mode, "disk");
  EXPECT_EQ(read.settings.excluded_folders, f.sample().excluded_folders);

  // Replaced whole: a shorter text leaves nothing of the longer one behind.
  core::Settings shorter;
  // Default settings serialize shorter than the sample, so stale trailing bytes would make the
  // file fail to parse.
  ASSERT_TRUE(platform::write_settings_file(f.file, shorter).ok());
  EXPECT_TRUE(core::parse_settings(f.tree.read("config/cindral/settings.json")).ok());
  EXPECT_TRUE(platform::read_settings_file(f.file).settings.excluded_folders.empty());
}

TEST(SettingsFile, AWideFolderIsMadePrivate) {
  SettingsFileFixture f;
  fs::create_directories(f.folder);
  // A folder that already exists with 0755 must be tightened to 0700, not just left as found.
  ASSERT_EQ(::chmod(f.folder.c_str(), 0755), 0);
  ASSERT_TRUE(platform::write_settings_file(f.file, f.sample()).ok());
  EXPECT_EQ(settings_mode_of(f.folder), 0700U);
}

TEST(SettingsFile, ADamagedFileIsSetAsideOnceAndTheDefaultsUsed) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"not JSON", "{\"large_file_min_mb\": 5"},
      {"wrong type", R"({"excluded_folders": "/home"})"},
      {"out of range", R"({"old_download_days": 0})"},
      {"huge", "{\"x\": \"" + std::string(core::kMaxSettingsFileBytes + 10, 'a') + "\"}"},
      {"empty", ""},
  };
  // Each case gets a fresh fixture, so a .bak left by the previous case cannot affect it. The
  // "huge" text is more than kMaxSettingsFileBytes. The notice must start with the reset sentence
  // and name the .bak path.
  for (const auto& c : cases) {
    SettingsFileFixture f;
    ASSERT_TRUE(platform::write_settings_file(f.file, f.sample()).ok());
    f.tree.text_file("config/cindral/settings.json", c.text);
    const auto read = platform::read_settings_file(f.file);
    EXPECT_EQ(read.settings.large_file_min_mb, 50U) << c.what;
    EXPECT_TRUE(read.settings.excluded_folders.empty()) << c.what;
    EXPECT_EQ(read.notice.rfind("Settings were damaged and were reset (", 0), 0U) << read.notice;
    EXPECT_NE(read.notice.find("the old file is kept as " + f.file + ".bak"), std::string::npos)
        << read.notice;
    EXPECT_EQ(f.tree.read("config/cindral/settings.json.bak"), c.text) << c.what;
    EXPECT_FALSE(fs::exists(f.file)) << c.what;
    // After the move nothing sits at the name, so a second read gives the defaults with no notice.
    EXPECT_EQ(platform::read_settings_file(f.file).notice, "") << c.what; // reported once
  }
}

TEST(SettingsFile, AFifoAtTheNameNeitherHangsNorStays) {
  SettingsFileFixture f;
  fs::create_directories(f.folder);
  // Opening a FIFO for reading would block until a writer appears. The reader must reject it as
  // not a regular file and move it aside to .bak.
  ASSERT_EQ(::mkfifo(f.file.c_str(), 0600), 0);
  const auto read = platform::read_settings_file(f.file);
  EXPECT_NE(read.notice.find("not a regular file"), std::string::npos) << read.notice;
  EXPECT_TRUE(fs::is_fifo(f.file + ".bak"));
}

TEST(SettingsFile, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
  SettingsFileFixture f;
  f.tree.text_file("elsewhere/target.json", "someone else's file");
  fs::create_directories(f.folder);
  // Writing must replace the link itself as a directory entry. The file it points to keeps its
  // text, and a plain 0600 file takes its place.
  f.tree.symlink(f.tree.path("elsewhere/target.json"), "config/cindral/settings.json");
  ASSERT_TRUE(platform::write_settings_file(f.file, f.sample()).ok());
  EXPECT_EQ(f.tree.read("elsewhere/target.json"), "someone else's file");
  EXPECT_FALSE(fs::is_symlink(f.file));
  EXPECT_EQ(settings_mode_of(f.file), 0600U);
  EXPECT_EQ(platform::read_settings_file(f.file).settings.large_file_min_mb, 200U);
}

TEST(SettingsFile, AFailedWriteLeavesTheOldFileWhole) {
  SettingsFileFixture f;
  ASSERT_TRUE(platform::write_settings_file(f.file, f.sample()).ok());
  const std::string before = f.tree.read("config/cindral/settings.json");
  // An immutable folder refuses the temporary file. File systems without the flag skip the test.
  if (!set_immutable(f.folder, true)) {
    GTEST_SKIP() << "this file system has no immutable flag";
  }
  const auto written = platform::write_settings_file(f.file, core::Settings{});
  // The flag is cleared before any check that could return early, so the tree can still be deleted
  // afterwards.
  ASSERT_TRUE(set_immutable(f.folder, false));
  ASSERT_FALSE(written.ok());
  // The expected text ends with the strerror text and number for EPERM.
  EXPECT_EQ(written.error().text,
            "Cannot save the settings in " + f.folder + ": Operation not permitted (os error 1)");
  EXPECT_EQ(f.tree.read("config/cindral/settings.json"), before);
  EXPECT_EQ(f.names(), std::vector<std::string>{"settings.json"});
}

TEST(SettingsFile, AFolderThatCannotBeMadeIsAnError) {
  SettingsFileFixture f;
  // A regular file named "config" stops the folders from being created, and an empty path also
  // fails.
  f.tree.text_file("config", "a file where the folder should be");
  const auto written = platform::write_settings_file(f.file, f.sample());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().text.rfind("Cannot save the settings in " + f.folder + ": ", 0), 0U);
  EXPECT_FALSE(platform::write_settings_file("", f.sample()).ok());
}

TEST(CurrentSettings, FollowTheFileAndCarryTheNoticeOnce) {
  SettingsFileFixture f;
  // Reads the file again on each call. Here holding returns the excluded folder that contains the
  // path, so "/srv/media/x" gives "/srv/media".
  EXPECT_TRUE(platform::current_settings(f.file).excluded->empty());
  auto saved = platform::save_settings(f.file, f.sample());
  ASSERT_TRUE(saved.ok()) << saved.error().text;
  EXPECT_EQ(saved.value().excluded->holding("/srv/media/x"), "/srv/media");
  EXPECT_EQ(platform::current_settings(f.file).excluded->holding("/srv/data/vm"), "/srv/data/vm");

  // Changed by hand: taken again.
  f.tree.text_file("config/cindral/settings.json", R"({"excluded_folders": ["/other", "/more"]})");
  const auto edited = platform::current_settings(f.file);
  // The folders written by hand as "/other", "/more" come back sorted.
  EXPECT_EQ(edited.settings.excluded_folders, (std::vector<std::string>{"/more", "/other"}));
  EXPECT_FALSE(edited.excluded->holding("/srv/media/x"));

  f.tree.text_file("config/cindral/settings.json", "damaged");
  // The damaged text is moved to .bak. Its notice can be taken exactly once, and the second take
  // is empty.
  EXPECT_TRUE(platform::current_settings(f.file).excluded->empty());
  EXPECT_NE(platform::take_settings_notice().find(".bak"), std::string::npos);
  EXPECT_EQ(platform::take_settings_notice(), "");

  // A refused save writes nothing.
  core::Settings bad = f.sample();
  // "fast" is not an accepted size mode, so the save is refused. The file was already moved aside
  // above, so its absence shows nothing was written.
  bad.size_mode = "fast";
  EXPECT_FALSE(platform::save_settings(f.file, bad).ok());
  EXPECT_FALSE(fs::exists(f.file));
}

// Every command's environment, in the window and in the CLI, carries the list of the file in
// the user's configuration folder.
TEST(CurrentSettings, TheEnvironmentCarriesTheExcludedFolders) {
  SettingsFileFixture f;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved_value =
      old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", f.tree.path("config").c_str(), 1);
  ASSERT_TRUE(platform::save_settings(f.file, f.sample()).ok());
  const auto env = platform::make_env();
  if (saved_value) {
    ::setenv("XDG_CONFIG_HOME", saved_value->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_EQ(env.settings_file, f.file);
  EXPECT_EQ(env.excluded->holding("/srv/data/vm/disk.img"), "/srv/data/vm");
  // "/srv/data/vmware" starts with the same characters as "/srv/data/vm" but is not inside it, so
  // matching goes by whole path components.
  EXPECT_FALSE(env.excluded->holding("/srv/data/vmware"));
}

} // namespace
} // namespace cindral::test
