// get_drives over a fake runner: the drive script's output, however it comes, read into DriveInfo.
#include "commands/commands.hpp"
#include "core/json_out.hpp"
#include "platform/scripts.hpp"
#include "support/fake_runner.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>

namespace cindral::cmd {
namespace {

using test::env_answering;

TEST(GetDrives, ReadsTheScriptOutput) {
  struct Case {
    const char* name;
    const char* output;
    const char* drives; // the answer as JSON text
  };
  const Case cases[] = {
      {"single_object",
       R"({"DeviceID":"C:","VolumeName":"Windows","Size":1000,"FreeSpace":400,"FileSystem":"NTFS"})",
       R"([{"letter":"C:","name":"Windows","total":1000,"free":400,"used":600,"fs_type":"NTFS"}])"},
      {"array_in_order_with_crlf",
       "[{\"DeviceID\":\"D:\",\"Size\":10,\"FreeSpace\":1},{\"DeviceID\":\"C:\",\"Size\":20,"
       "\"FreeSpace\":2}]\r\n",
       R"([{"letter":"D:","name":"","total":10,"free":1,"used":9,"fs_type":""},)"
       R"({"letter":"C:","name":"","total":20,"free":2,"used":18,"fs_type":""}])"},
      {"other_order_and_extra_members",
       R"({"FileSystem":"ext4","Extra":[1],"FreeSpace":5,"Size":8,"VolumeName":"root","DeviceID":"/"})",
       R"([{"letter":"/","name":"root","total":8,"free":5,"used":3,"fs_type":"ext4"}])"},
      {"sizes_not_positive_whole_skip",
       R"([{"DeviceID":"A:","Size":0},{"DeviceID":"B:","Size":null},{"DeviceID":"E:","Size":-5},
          {"DeviceID":"F:","Size":12.5},{"DeviceID":"G:","Size":"100"},{"DeviceID":"H:"},
          7,"text",null,{"DeviceID":"C:","Size":100}])",
       R"([{"letter":"C:","name":"","total":100,"free":0,"used":100,"fs_type":""}])"},
      {"free_unusable_is_zero",
       R"([{"DeviceID":"A:","Size":9,"FreeSpace":null},{"DeviceID":"B:","Size":9,"FreeSpace":-1},
          {"DeviceID":"C:","Size":9,"FreeSpace":2.5},{"DeviceID":"D:","Size":9,"FreeSpace":"2"}])",
       R"([{"letter":"A:","name":"","total":9,"free":0,"used":9,"fs_type":""},)"
       R"({"letter":"B:","name":"","total":9,"free":0,"used":9,"fs_type":""},)"
       R"({"letter":"C:","name":"","total":9,"free":0,"used":9,"fs_type":""},)"
       R"({"letter":"D:","name":"","total":9,"free":0,"used":9,"fs_type":""}])"},
      {"free_above_total_uses_zero", R"({"DeviceID":"C:","Size":9,"FreeSpace":10})",
       R"([{"letter":"C:","name":"","total":9,"free":10,"used":0,"fs_type":""}])"},
      {"texts_of_wrong_type_are_empty",
       R"({"DeviceID":3,"VolumeName":null,"FileSystem":["NTFS"],"Size":9,"FreeSpace":0})",
       R"([{"letter":"","name":"","total":9,"free":0,"used":9,"fs_type":""}])"},
      {"wrong_case_member_is_absent", R"({"DeviceID":"C:","size":9})", "[]"},
      {"null_output", "null", "[]"},
      {"empty_array", "[]", "[]"},
  };
  for (const auto& c : cases) {
    std::string seen;
    auto drives = get_drives(env_answering(std::string(c.output), &seen));
    ASSERT_TRUE(drives.ok()) << c.name << ": " << drives.error().text;
    EXPECT_EQ(core::to_json_text(drives.value()), c.drives) << c.name;
    EXPECT_EQ(seen, platform::scripts::kDrives);
  }
}

TEST(GetDrives, FailsOnRunnerFailureAndUnreadableOutput) {
  auto failed = get_drives(env_answering(core::fail("program not found")));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "program not found");
  for (const char* output : {"", "\r\n", "{\"Size\":", "Get-CimInstance : Access denied"}) {
    auto drives = get_drives(env_answering(std::string(output)));
    ASSERT_FALSE(drives.ok()) << output;
    EXPECT_NE(drives.error().text.find("parse error"), std::string::npos);
  }
}

} // namespace
} // namespace cindral::cmd
