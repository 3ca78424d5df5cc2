// get_settings, set_settings, exclude_folder and include_folder through the dispatcher, on a
// fixture home: the answers' keys, what is stored, what is refused with nothing written, the
// notice of a damaged file given once, and the next command's environment taking a change.
#include "commands/dispatch.hpp"
#include "platform/settings_file.hpp"
#include "support/temp_tree.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cindral::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets its own home and settings path. take_settings_notice takes no environment, so the
// notice is held outside the fixture. Draining it on construction and destruction keeps one test's
// damaged-file notice out of another test.
struct SettingsCommandsFixture {
  TempTree tree;
  std::string home = tree.dir("home");
  core::Env env = env_for_home(home);
  // The path is set but not created; tests tell whether anything was written by whether this file
  // exists.
  std::string file = home + "/.config/cindral/settings.json";

  SettingsCommandsFixture() {
    env.settings_file = file;
    (void)platform::take_settings_notice();
  }
  ~SettingsCommandsFixture() { (void)platform::take_settings_notice(); }

  // An error answer is returned as is, so tests can compare its text; a success is parsed as JSON.
  core::Result<json> run(std::string_view name, const json& args) {
    auto answer = cmd::dispatch(name, args, env);
    EXPECT_TRUE(answer.has_value()) << name;
    if (!answer->ok()) {
      return answer->error();
    }
    return json::parse(answer->value());
  }
  // Expects success and returns null JSON on failure, so the test reports the failure and goes on.
  json ok(std::string_view name, const json& args = json::object()) {
    auto answer = run(name, args);
    EXPECT_TRUE(answer.ok()) << name << ": " << answer.error().text;
    return answer.ok() ? answer.value() : json();
  }
  // A complete set_settings argument in camelCase, with values that differ from the defaults, so a
  // stored change is visible in later answers.
  json full(const json& folders = json::array()) const {
    return {{"largeFileMinMb", 100},
            {"oldDownloadDays", 30},
            {"exploreRoot", home},
            {"sizeMode", "apparent"},
            {"excludedFolders", folders}};
  }
};

// Without a file, get_settings answers snake_case keys with the defaults and an empty notice. Only
// reading must not create the configuration folder.
TEST(SettingsCommands, DefaultsWithoutAFileAndNothingWritten) {
  SettingsCommandsFixture f;
  const json expected = {
      {"large_file_min_mb", 50}, {"old_download_days", 60},           {"explore_root", ""},
      {"size_mode", "disk"},     {"excluded_folders", json::array()}, {"notice", ""}};
  EXPECT_EQ(f.ok("get_settings"), expected);
  EXPECT_FALSE(fs::exists(f.home + "/.config"));
}

TEST(SettingsCommands, SetStoresTheNormalFormAndGetAnswersIt) {
  SettingsCommandsFixture f;
  f.tree.dir("home/Videos");
  const json answer =
      f.ok("set_settings", f.full({f.home + "/Videos/", f.home + "//Videos", "/srv/b", "/srv/a"}));
  const json expected = {{"large_file_min_mb", 100},
                         {"old_download_days", 30},
                         {"explore_root", f.home},
                         {"size_mode", "apparent"},
                         {"excluded_folders", {"/srv/a", "/srv/b", f.home + "/Videos"}},
                         {"notice", ""}};
  EXPECT_EQ(answer, expected);
  EXPECT_EQ(f.ok("get_settings"), expected);
  // The file on disk carries a version field and the normal list. The notice belongs to answers
  // only and is never stored.
  const auto stored = json::parse(f.tree.read("home/.config/cindral/settings.json"));
  EXPECT_EQ(stored["version"], 1);
  EXPECT_EQ(stored["excluded_folders"], expected["excluded_folders"]);
  EXPECT_FALSE(stored.contains("notice"));
}

// Each case starts from a complete, valid argument, then removes one key (value null) or replaces
// it. Every case must fail with an error that starts with the given prefix and must leave no
// settings file.
TEST(SettingsCommands, AnyMissingOrInvalidFieldIsRefusedWithNothingWritten) {
  struct Case {
    const char* key; // the field changed
    json value;      // null: left out
    const char* error;
  };
  // 257 folders, one more than the limit named in the expected error.
  const std::string many_folders = [] {
    json list = json::array();
    for (int i = 0; i < 257; ++i) {
      list.push_back("/f" + std::to_string(i));
    }
    return list.dump();
  }();
  const Case cases[] = {
      {"largeFileMinMb", nullptr,
       "invalid args `largeFileMinMb` for command `set_settings`: command set_settings missing "
       "required key largeFileMinMb"},
      {"largeFileMinMb", 0, "invalid args `largeFileMinMb` for command `set_settings`: "},
      {"largeFileMinMb", 1048577, "invalid args `largeFileMinMb` for command `set_settings`: "},
      {"oldDownloadDays", 36501, "invalid args `oldDownloadDays` for command `set_settings`: "},
      {"oldDownloadDays", "60", "invalid args `oldDownloadDays` for command `set_settings`: "},
      {"exploreRoot", nullptr, "invalid args `exploreRoot` for command `set_settings`: "},
      {"exploreRoot", "home/ann",
       "invalid args `exploreRoot` for command `set_settings`: \"home/ann\" is not an absolute "
       "path"},
      {"sizeMode", "fast", "invalid args `sizeMode` for command `set_settings`: "},
      {"excludedFolders", nullptr, "invalid args `excludedFolders` for command `set_settings`: "},
      {"excludedFolders", json{"relative"},
       "invalid args `excludedFolders` for command `set_settings`: \"relative\" is not an absolute "
       "path"},
      {"excludedFolders", json{"/"},
       "invalid args `excludedFolders` for command `set_settings`: the root folder cannot be "
       "excluded: nothing would be left to scan"},
      {"excludedFolders", json::parse(many_folders),
       "invalid args `excludedFolders` for command `set_settings`: more than 256 excluded "
       "folders"},
  };
  for (const auto& c : cases) {
    SettingsCommandsFixture f;
    json args = f.full();
    if (c.value.is_null()) {
      args.erase(c.key);
    } else {
      args[c.key] = c.value;
    }
    const auto answer = f.run("set_settings", args);
    ASSERT_FALSE(answer.ok()) << c.key << " " << c.value.dump();
    EXPECT_EQ(answer.error().text.rfind(c.error, 0), 0U) << answer.error().text;
    // Each case uses a fresh fixture, so this shows that nothing was written, not even in part,
    // for that case alone.
    EXPECT_FALSE(fs::exists(f.file)) << c.key;
  }
}

TEST(SettingsCommands, ExcludeAndIncludeChangeOnlyThatFolder) {
  SettingsCommandsFixture f;
  f.tree.dir("home/a/b");
  f.tree.dir("home/a/bc");
  f.ok("set_settings", f.full({"/srv/kept"}));

  // The "./" segment and the trailing slash are normalized before storing; the other settings are
  // left unchanged.
  auto answer = f.ok("exclude_folder", {{"path", f.home + "/a/./b/"}});
  EXPECT_EQ(answer["excluded_folders"], json({"/srv/kept", f.home + "/a/b"}));
  EXPECT_EQ(answer["large_file_min_mb"], 100); // the rest as it was
  EXPECT_EQ(answer["size_mode"], "apparent");
  answer = f.ok("exclude_folder", {{"path", f.home + "/a/b"}}); // twice: once
  EXPECT_EQ(answer["excluded_folders"], json({"/srv/kept", f.home + "/a/b"}));

  // "bc" shares a prefix with the excluded "b" but is a different folder, so matching is by whole
  // folder, not by string prefix.
  answer = f.ok("include_folder", {{"path", f.home + "/a/bc"}}); // never excluded: no change
  EXPECT_EQ(answer["excluded_folders"], json({"/srv/kept", f.home + "/a/b"}));
  // Including accepts a trailing slash and matches it to the stored normal form.
  answer = f.ok("include_folder", {{"path", f.home + "/a/b/"}});
  EXPECT_EQ(answer["excluded_folders"], json({"/srv/kept"}));
  EXPECT_EQ(f.ok("get_settings")["excluded_folders"], json({"/srv/kept"}));
}

// Excluding checks the disk: the path must exist and be a folder, must be absolute, and must not
// be the root. Each refusal starts with "Cannot exclude", and a missing path carries the system's
// error text.
TEST(SettingsCommands, OnlyAnExistingFolderCanBeExcluded) {
  SettingsCommandsFixture f;
  f.tree.text_file("home/file.txt", "x");
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {f.home + "/missing", "Cannot exclude " + f.home + "/missing: No such file or directory"},
      {f.home + "/file.txt", "Cannot exclude " + f.home + "/file.txt: it is not a folder"},
      {"relative/dir", "Cannot exclude this folder: \"relative/dir\" is not an absolute path"},
      {"/", "Cannot exclude /: "},
  };
  for (const auto& c : cases) {
    const auto answer = f.run("exclude_folder", {{"path", c.path}});
    ASSERT_FALSE(answer.ok()) << c.path;
    EXPECT_EQ(answer.error().text.rfind(c.error, 0), 0U) << answer.error().text;
  }
  EXPECT_FALSE(fs::exists(f.file));
  // A missing path key, or a path that is not a string, is refused by both commands.
  EXPECT_FALSE(f.run("exclude_folder", json::object()).ok());
  EXPECT_FALSE(f.run("include_folder", {{"path", 7}}).ok());
}

TEST(SettingsCommands, ADamagedFileIsReportedByTheNextAnswerOnly) {
  SettingsCommandsFixture f;
  // size_mode holds a value the settings do not accept, so the whole file is treated as damaged.
  f.tree.text_file("home/.config/cindral/settings.json", "{\"size_mode\": \"fast\"}");
  const auto first = f.ok("get_settings");
  EXPECT_EQ(first["size_mode"], "disk");
  const std::string notice = first["notice"];
  // The first answer falls back to defaults and explains the reset, naming the bad field and the
  // backup path.
  EXPECT_EQ(notice.rfind("Settings were damaged and were reset (size_mode: ", 0), 0U) << notice;
  EXPECT_NE(notice.find("the old file is kept as " + f.file + ".bak"), std::string::npos);
  // The notice is given once; the next answer's notice is empty.
  EXPECT_EQ(f.ok("get_settings")["notice"], "");
  EXPECT_EQ(f.tree.read("home/.config/cindral/settings.json.bak"), "{\"size_mode\": \"fast\"}");
}

TEST(SettingsCommands, TheNextCommandsEnvironmentTakesTheChange) {
  SettingsCommandsFixture f;
  f.tree.dir("home/Private");
  f.ok("exclude_folder", {{"path", f.home + "/Private"}});
  // current_settings reads the file the commands wrote. holding() answers with the excluded folder
  // that contains a path, and with nothing once that folder is included again.
  EXPECT_EQ(platform::current_settings(f.file).excluded->holding(f.home + "/Private/x"),
            f.home + "/Private");
  f.ok("include_folder", {{"path", f.home + "/Private"}});
  EXPECT_FALSE(platform::current_settings(f.file).excluded->holding(f.home + "/Private/x"));
}

TEST(SettingsCommands, WithoutAConfigurationFolderNothingCanBeSaved) {
  SettingsCommandsFixture f;
  // With no settings path, get_settings still answers the defaults, but set_settings is refused
  // with this fixed text.
  f.env.settings_file = "";
  EXPECT_EQ(f.ok("get_settings")["large_file_min_mb"], 50);
  const auto answer = f.run("set_settings", f.full());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "There is no configuration folder to keep the settings in");
}

} // namespace
} // namespace cindral::test
