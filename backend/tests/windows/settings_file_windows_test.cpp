// The settings file's Windows body on a real folder: a save read back, missing folders made, a
// damaged file set aside once with a notice, and a missing file giving the defaults silently.
#include "core/places.hpp"
#include "platform/settings_file.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>

namespace cindral {
namespace {

TEST(SettingsFileWindows, ASaveReadsBackAndADamagedFileIsSetAside) {
  test::TempTree tree;
  core::Places places;
  places.data_home = tree.path("Roaming");
  const std::string path = platform::settings_file_path(places);
  EXPECT_EQ(path, tree.path("Roaming/cindral/settings.json"));

  const auto missing = platform::read_settings_file(path);
  EXPECT_TRUE(missing.notice.empty());
  EXPECT_EQ(missing.settings.large_file_min_mb, core::Settings{}.large_file_min_mb);

  core::Settings settings;
  settings.large_file_min_mb = 123;
  settings.old_download_days = 9;
  ASSERT_TRUE(platform::write_settings_file(path, settings)); // makes Roaming\cindral
  const auto back = platform::read_settings_file(path);
  EXPECT_TRUE(back.notice.empty()) << back.notice;
  EXPECT_EQ(back.settings.large_file_min_mb, 123U);
  EXPECT_EQ(back.settings.old_download_days, 9U);

  tree.text_file("Roaming/cindral/settings.json", "{not json");
  const auto damaged = platform::read_settings_file(path);
  EXPECT_NE(damaged.notice.find("settings.json.bak"), std::string::npos) << damaged.notice;
  EXPECT_EQ(damaged.settings.large_file_min_mb, core::Settings{}.large_file_min_mb);
  EXPECT_EQ(tree.read("Roaming/cindral/settings.json.bak"), "{not json");
  EXPECT_FALSE(tree.exists("Roaming/cindral/settings.json"));
  EXPECT_TRUE(platform::read_settings_file(path).notice.empty()); // once only
}

TEST(SettingsFileWindows, NoDataFolderMeansNoFile) {
  EXPECT_EQ(platform::settings_file_path({}), "");
  EXPECT_FALSE(platform::write_settings_file("", {}));
}

} // namespace
} // namespace cindral
