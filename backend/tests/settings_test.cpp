// The settings' rules: what a settings file may hold, what it is read as, and the normal form of
// the folders it keeps.
#include "core/settings.hpp"

#include <gtest/gtest.h>

namespace cindral::test {
namespace {

using core::Settings;

// Compares the six fields these tests set, notice included, so the expected side must have notice
// cleared whenever the reader is to drop it.
bool same(const Settings& a, const Settings& b) {
  return a.large_file_min_mb == b.large_file_min_mb && a.old_download_days == b.old_download_days &&
         a.explore_root == b.explore_root && a.size_mode == b.size_mode &&
         a.excluded_folders == b.excluded_folders && a.notice == b.notice;
}

// Round trip with values at the edges. 1048576 is the largest accepted large_file_min_mb, since
// 1048577 is refused below, and 1 day is the smallest accepted old_download_days. The root holds
// quotes and a non-ASCII letter that the written text must escape and the reader must restore.
TEST(SettingsText, WrittenSettingsReadBackTheSame) {
  Settings settings;
  settings.large_file_min_mb = 1048576;
  settings.old_download_days = 1;
  settings.explore_root = "/home/ann/Vidéos \"quoted\"";
  settings.size_mode = "apparent";
  // Already normalised and sorted, so the reader keeps them as they are; "/a/bc" is a different
  // folder from "/a/b", not a duplicate of it.
  settings.excluded_folders = {"/a/b", "/a/bc", "/home/ann/Musique"};
  settings.notice = "never stored";
  const auto text = core::settings_text(settings);
  // notice must not reach the written text, and the text must carry version 1, the only version
  // the reader accepts.
  EXPECT_EQ(text.find("never stored"), std::string::npos);
  EXPECT_NE(text.find("\"version\": 1"), std::string::npos);
  auto read = core::parse_settings(text);
  ASSERT_TRUE(read.ok()) << read.error().text;
  // The reader has no notice to restore, so it comes back empty.
  settings.notice.clear();
  EXPECT_TRUE(same(read.value(), settings)) << text;
}

TEST(SettingsText, MissingKeysKeepTheirDefaultsAndUnknownKeysAreIgnored) {
  // The unknown key holds a nested object and list, which are skipped whole; only
  // old_download_days differs from the defaults.
  auto read = core::parse_settings(R"({"old_download_days": 90, "future_key": {"x": [1]}})");
  ASSERT_TRUE(read.ok()) << read.error().text;
  Settings expected;
  expected.old_download_days = 90;
  EXPECT_TRUE(same(read.value(), expected));
  auto empty = core::parse_settings("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(same(empty.value(), Settings{}));
  // These literals pin the defaults that every missing key falls back to.
  EXPECT_EQ(Settings{}.large_file_min_mb, 50U);
  EXPECT_EQ(Settings{}.old_download_days, 60U);
  EXPECT_EQ(Settings{}.size_mode, "disk"); // sizes on disk unless apparent ones are asked for
  auto apparent = core::parse_settings(R"({"size_mode": "apparent"})");
  ASSERT_TRUE(apparent.ok()) << apparent.error().text;
  EXPECT_EQ(apparent.value().size_mode, "apparent"); // a stored choice is kept
}

TEST(SettingsText, FoldersAreKeptInNormalFormSortedAndOnce) {
  // Double slashes, "." segments, trailing slashes and ".." are resolved. "/a//b/./c/.." becomes
  // "/a/b" and meets the later "/a/b", and "/z/" meets "/z", so each pair leaves one sorted entry.
  auto read = core::parse_settings(
      R"({"explore_root": "/home//ann/./data/", "excluded_folders": ["/z/", "/a//b/./c/..", "/a/b", "/z"]})");
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read.value().explore_root, "/home/ann/data");
  EXPECT_EQ(read.value().excluded_folders, (std::vector<std::string>{"/a/b", "/z"}));
}

TEST(SettingsText, DamagedTextsAreRefusedWithTheReason) {
  struct Case {
    std::string text;
    const char* reason; // a part of the error text
  };
  // Builds a list of 257 folders, "/f0" to "/f256", one past the limit of 256 named in its error.
  std::string many = R"({"excluded_folders": [)";
  for (int i = 0; i < 257; ++i) {
    many += (i == 0 ? "\"/f" : ",\"/f") + std::to_string(i) + "\"";
  }
  many += "]}";
  // An empty reason matches any error text, since find of an empty string returns 0, so those
  // cases only check that the text is refused. "/a/../.." resolves to the root like "/..", and so
  // is refused as the root.
  const Case cases[] = {
      {"", ""},
      {"not json", ""},
      {"{\"large_file_min_mb\": 50", ""},
      {"[]", "not a JSON object"},
      {"null", "not a JSON object"},
      {R"({"large_file_min_mb": "50"})", "large_file_min_mb: must be a whole number from 1 to"},
      {R"({"large_file_min_mb": 0})", "large_file_min_mb"},
      {R"({"large_file_min_mb": 1048577})", "large_file_min_mb"},
      {R"({"large_file_min_mb": 50.5})", "large_file_min_mb"},
      {R"({"large_file_min_mb": -1})", "large_file_min_mb"},
      {R"({"old_download_days": 36501})", "old_download_days: must be a whole number"},
      {R"({"old_download_days": true})", "old_download_days"},
      {R"({"size_mode": "fast"})", "size_mode"},
      {R"({"size_mode": 1})", "size_mode: must be a string"},
      {R"({"explore_root": "relative/dir"})", "explore_root: \"relative/dir\" is not an absolute"},
      {R"({"explore_root": null})", "explore_root: must be a string"},
      {R"({"excluded_folders": "/a"})", "excluded_folders: must be a list"},
      {R"({"excluded_folders": [1]})", "excluded_folders: must hold only strings"},
      {R"({"excluded_folders": ["a/b"]})", "is not an absolute path"},
      {R"({"excluded_folders": [""]})", "excluded_folders: an empty path"},
      {R"({"excluded_folders": ["/"]})", "the root folder cannot be excluded"},
      {R"({"excluded_folders": ["/a/../.."]})", "the root folder cannot be excluded"},
      {R"({"excluded_folders": ["/a\u0000b"]})", "NUL"},
      {"{\"excluded_folders\": [\"/" + std::string(4096, 'x') + "\"]}", "longer than 4096"},
      {many, "excluded_folders: must be a list of at most 256"},
      {R"({"version": 2})", "version: must be 1"},
      {R"({"version": "1"})", "version"},
      {R"({"excluded_folders": [[[["/a"]]]]})", ""},
      {"\"\xff\"", ""},
  };
  for (const auto& c : cases) {
    auto read = core::parse_settings(c.text);
    // ASSERT stops at the first accepted text, so read.error() is never read from a success.
    ASSERT_FALSE(read.ok()) << c.text.substr(0, 80);
    EXPECT_NE(read.error().text.find(c.reason), std::string::npos)
        << c.text.substr(0, 80) << " -> " << read.error().text;
  }
}

TEST(SettingsText, ATooLargeTextIsRefusedBeforeParsing) {
  // Valid JSON with an absolute root, longer than kMaxSettingsFileBytes by the bytes around the
  // path.
  const std::string huge =
      "{\"explore_root\": \"/" + std::string(core::kMaxSettingsFileBytes, 'x') + "\"}";
  EXPECT_FALSE(core::parse_settings(huge).ok());
}

// A ".." above the root stays at the root, so "/.." normalises to "/" here, while the settings
// reader refuses that result as an excluded folder. Relative paths, "~" and text that is not valid
// UTF-8 are refused.
TEST(SettingsFolder, NormalForm) {
  struct Case {
    const char* text;
    const char* normal; // nullptr: refused
  };
  const Case cases[] = {
      {"/a/b", "/a/b"},        {"/a/b/", "/a/b"},     {"//a//b//", "/a/b"},
      {"/a/./b/../c", "/a/c"}, {"/..", "/"},          {"/", "/"},
      {"a/b", nullptr},        {"./a", nullptr},      {"~/Music", nullptr},
      {"", nullptr},           {"/a\xff", nullptr},   {"/a/bc/", "/a/bc"},
      {"/a/b/..", "/a"},       {"/a/b c/", "/a/b c"},
  };
  for (const auto& c : cases) {
    auto normal = core::normalised_folder(c.text);
    if (c.normal == nullptr) {
      EXPECT_FALSE(normal.ok()) << c.text;
    } else {
      ASSERT_TRUE(normal.ok()) << c.text << ": " << normal.error().text;
      EXPECT_EQ(normal.value(), c.normal) << c.text;
    }
  }
}

} // namespace
} // namespace cindral::test
