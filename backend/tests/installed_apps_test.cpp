// get_installed_apps over a fake runner: the inventory script's output read into AppInfo records.
#include "commands/commands.hpp"
#include "core/json_out.hpp"
#include "platform/scripts.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>

namespace cindral::cmd {
namespace {

core::Env env_answering(core::Result<std::string> answer) {
  core::Env env = test::env_for_home("/nonexistent");
  env.run_script = [answer](std::string_view script) -> core::Result<std::string> {
    if (script != platform::scripts::kInstalledApps) {
      return core::fail("unexpected script");
    }
    return answer;
  };
  return env;
}

// The fields the reader fills, as compact JSON (the usage fields are "", null, 0, [] here).
std::string read_fields(const core::AppInfo& app) {
  auto json = core::to_json(app);
  for (const char* key : {"last_used", "days_since_used", "cache_size", "cache_paths"}) {
    json.erase(key);
  }
  return core::dump_compact(json);
}

TEST(GetInstalledApps, ReadsTheScriptOutput) {
  struct Case {
    const char* name;
    const char* output;
    std::vector<std::string> apps; // each record's read fields as JSON text
  };
  const Case cases[] = {
      {"single_object_all_members",
       R"j({"DisplayName":"7-Zip 23.01 (x64)","EstimatedSize":2048,"InstallDate":"20240115",
           "Publisher":"Igor Pavlov","InstallLocation":"C:\\Program Files\\7-Zip\\",
           "UninstallString":"\"C:\\Program Files\\7-Zip\\Uninstall.exe\"",
           "QuietUninstallString":"\"C:\\Program Files\\7-Zip\\Uninstall.exe\" /S"})j",
       {R"j({"name":"7-Zip 23.01 (x64)","size":2097152,"publisher":"Igor Pavlov",)j"
        R"("install_date":"2024-01-15","location":"C:\\Program Files\\7-Zip\\",)"
        R"("uninstall_string":"\"C:\\Program Files\\7-Zip\\Uninstall.exe\"",)"
        R"("quiet_uninstall_string":"\"C:\\Program Files\\7-Zip\\Uninstall.exe\" /S"})"}},
      {"absent_and_wrong_types_are_empty_texts",
       R"({"EstimatedSize":1,"Publisher":5,"InstallLocation":null,"UninstallString":["x"],
           "QuietUninstallString":{},"InstallDate":20240115,"DisplayName":" Padded "})",
       {R"({"name":" Padded ","size":1024,"publisher":"","install_date":"","location":"",)"
        R"("uninstall_string":"","quiet_uninstall_string":""})"}},
      {"skips_without_text_name_or_positive_whole_size",
       R"([{"DisplayName":"zero","EstimatedSize":0},{"DisplayName":"neg","EstimatedSize":-5},
           {"DisplayName":"frac","EstimatedSize":12.5},{"DisplayName":"none"},
           {"DisplayName":"text","EstimatedSize":"10"},{"DisplayName":42,"EstimatedSize":10},
           {"displayname":"case","EstimatedSize":10},{"EstimatedSize":10},3,null,"x",
           {"DisplayName":"kept","EstimatedSize":3}])",
       {R"({"name":"kept","size":3072,"publisher":"","install_date":"","location":"",)"
        R"("uninstall_string":"","quiet_uninstall_string":""})"}},
      {"script_order_and_duplicates_kept",
       R"([{"DisplayName":"Small","EstimatedSize":1},{"DisplayName":"Big","EstimatedSize":9},
           {"DisplayName":"Small","EstimatedSize":1}])",
       {R"({"name":"Small","size":1024,"publisher":"","install_date":"","location":"",)"
        R"("uninstall_string":"","quiet_uninstall_string":""})",
        R"({"name":"Big","size":9216,"publisher":"","install_date":"","location":"",)"
        R"("uninstall_string":"","quiet_uninstall_string":""})",
        R"({"name":"Small","size":1024,"publisher":"","install_date":"","location":"",)"
        R"("uninstall_string":"","quiet_uninstall_string":""})"}},
      {"huge_size_saturates",
       R"({"DisplayName":"Huge","EstimatedSize":18446744073709551615})",
       {R"({"name":"Huge","size":18446744073709551615,"publisher":"","install_date":"",)"
        R"("location":"","uninstall_string":"","quiet_uninstall_string":""})"}},
      {"null_output", "null", {}},
      {"empty_array", "[]\r\n", {}},
  };
  for (const auto& c : cases) {
    auto apps = get_installed_apps(env_answering(std::string(c.output)));
    ASSERT_TRUE(apps.ok()) << c.name << ": " << apps.error().text;
    std::vector<std::string> got;
    for (const auto& app : apps.value()) {
      got.push_back(read_fields(app));
      EXPECT_EQ(app.last_used, "") << c.name;
      EXPECT_FALSE(app.days_since_used.has_value()) << c.name;
    }
    EXPECT_EQ(got, c.apps) << c.name;
  }
}

TEST(GetInstalledApps, InstallDateForms) {
  struct Case {
    const char* given; // JSON text of InstallDate
    const char* date;
  };
  const Case cases[] = {
      {R"("20240115")", "2024-01-15"},
      {R"("  20240115 \t")", "2024-01-15"},
      {R"("20241399")", "2024-13-99"},
      {R"("2024-01-15")", "2024-01-15"},
      {R"(" 15/01/2024 ")", "15/01/2024"},
      {R"("2024011")", "2024011"},
      {R"("2024O115")", "2024O115"},
      {R"("")", ""},
      {"null", ""},
      {R"("２０２４０１１５")", "２０２４０１１５"},
  };
  for (const auto& c : cases) {
    const std::string output =
        std::string(R"({"DisplayName":"A","EstimatedSize":1,"InstallDate":)") + c.given + "}";
    auto apps = get_installed_apps(env_answering(output));
    ASSERT_TRUE(apps.ok()) << c.given;
    ASSERT_EQ(apps.value().size(), 1U) << c.given;
    EXPECT_EQ(apps.value()[0].install_date, c.date) << c.given;
  }
}

TEST(GetInstalledApps, FailsOnRunnerFailureAndUnreadableOutput) {
  auto failed = get_installed_apps(env_answering(core::fail("boom\r\n")));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "boom\r\n");
  for (const char* output : {"", "  \r\n", "[{\"DisplayName\":\"A\"", "not json"}) {
    auto apps = get_installed_apps(env_answering(std::string(output)));
    ASSERT_FALSE(apps.ok()) << output;
    EXPECT_NE(apps.error().text.find("parse error"), std::string::npos);
  }
}

} // namespace
} // namespace cindral::cmd
