// The command table: name matching, argument decoding in table order and its error texts.
#include "commands/dispatch.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>

namespace cindral::test {
namespace {

struct DecodeCase {
  const char* name;
  const char* command;
  const char* args;
  const char* error_prefix; // the answer's error text begins with this
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.name;
}

class ArgumentDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ArgumentDecoding, RejectsWithTheKeyAndCommand) {
  const auto& c = GetParam();
  TempTree tree;
  auto answer = cmd::dispatch(c.command, nlohmann::json::parse(c.args), env_for_home(tree.root()));
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok()) << answer->value();
  EXPECT_EQ(answer->error().text.rfind(c.error_prefix, 0), 0U) << answer->error().text;
}

constexpr const char* kMinSize = "invalid args `minSizeMb` for command `find_large_files`: ";

INSTANTIATE_TEST_SUITE_P(
    Dispatch, ArgumentDecoding,
    ::testing::Values(
        DecodeCase{"missing_key", "scan_categories", "{}",
                   "invalid args `driveLetter` for command `scan_categories`: command "
                   "scan_categories missing required key driveLetter"},
        DecodeCase{"payload_not_an_object", "scan_categories", "[]",
                   "invalid args `driveLetter` for command `scan_categories`: command "
                   "scan_categories missing required key driveLetter"},
        DecodeCase{"null_is_not_a_string", "scan_categories", R"({"driveLetter":null})",
                   "invalid args `driveLetter` for command `scan_categories`: invalid type: null"},
        DecodeCase{"fraction", "find_large_files", R"({"dirPath":"/","minSizeMb":50.5})", kMinSize},
        DecodeCase{"negative", "find_large_files", R"({"dirPath":"/","minSizeMb":-1})", kMinSize},
        DecodeCase{"string_number", "find_large_files", R"({"dirPath":"/","minSizeMb":"50"})",
                   kMinSize},
        DecodeCase{"exponent", "find_large_files", R"({"dirPath":"/","minSizeMb":5e1})", kMinSize},
        DecodeCase{"whole_fraction", "find_large_files", R"({"dirPath":"/","minSizeMb":50.0})",
                   kMinSize},
        DecodeCase{"above_u64", "find_large_files",
                   R"({"dirPath":"/","minSizeMb":18446744073709551616})", kMinSize},
        // The first argument in table order answers, even when a later one is also wrong.
        DecodeCase{"table_order", "find_large_files", R"({"minSizeMb":-1})",
                   "invalid args `dirPath` for command `find_large_files`: command "
                   "find_large_files missing required key dirPath"},
        DecodeCase{"quiet_not_boolean", "uninstall_app", R"({"uninstallString":"x","quiet":1})",
                   "invalid args `quiet` for command `uninstall_app`: invalid type: integer"},
        DecodeCase{"paths_with_a_number", "clean_app_cache", R"({"paths":["a",1]})",
                   "invalid args `paths` for command `clean_app_cache`: invalid type: integer"},
        DecodeCase{"item_missing_field", "delete_items", R"({"items":[{"path":"a","size":1}]})",
                   "invalid args `items` for command `delete_items`: missing field "
                   "`move_to_trash`"},
        DecodeCase{"item_short_array", "delete_items", R"({"items":[["a",1]]})",
                   "invalid args `items` for command `delete_items`: invalid length 2"},
        DecodeCase{"item_negative_size", "delete_items", R"({"items":[["a",-5,true]]})",
                   "invalid args `items` for command `delete_items`: invalid value: integer "
                   "`-5`, expected u64"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dispatch, BytesPayloadIsNamed) {
  TempTree tree;
  auto answer = cmd::dispatch("find_duplicates", nlohmann::json::binary({1, 2, 3}),
                              env_for_home(tree.root()));
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(answer->error().text,
            "invalid args `dirPath` for command `find_duplicates`: command find_duplicates "
            "expected a value for key dirPath but the IPC call used a bytes payload");
}

TEST(Dispatch, UnknownNamesAreDeclinedCaseSensitively) {
  TempTree tree;
  const auto env = env_for_home(tree.root());
  for (const char* name : {"Get_Drives", "get_drives ", "", "GET_SYSTEM_INFO", "scan"}) {
    EXPECT_FALSE(cmd::dispatch(name, nlohmann::json::object(), env).has_value()) << name;
  }
  EXPECT_EQ(cmd::not_found_text("Get_Drives"), "Command Get_Drives not found");
}

TEST(Dispatch, TableHasTheFifteenNamesThenTheJobCommands) {
  const std::vector<std::string_view> expected = {"get_system_info",
                                                  "get_drives",
                                                  "scan_categories",
                                                  "find_large_files",
                                                  "find_old_downloads",
                                                  "find_duplicates",
                                                  "get_installed_apps",
                                                  "uninstall_app",
                                                  "clean_app_cache",
                                                  "delete_items",
                                                  "open_in_explorer",
                                                  "get_temp_info",
                                                  "clean_temp_files",
                                                  "get_recycle_bin_size",
                                                  "empty_recycle_bin",
                                                  "start_explore",
                                                  "stop_explore",
                                                  "get_explore_status",
                                                  "list_explore_folder",
                                                  "trash_explore_item",
                                                  "start_duplicates",
                                                  "stop_duplicates",
                                                  "get_duplicates_status",
                                                  "list_verified_duplicates",
                                                  "trash_verified_duplicates",
                                                  "get_settings",
                                                  "set_settings",
                                                  "exclude_folder",
                                                  "include_folder",
                                                  "preview_clean_temp",
                                                  "preview_empty_trash"};
  EXPECT_EQ(cmd::command_names(), expected);
}

TEST(Dispatch, ExtraKeysAreIgnoredAndBoundaryIntegersAccepted) {
  TempTree tree;
  const auto env = env_for_home(tree.root());
  for (const char* size : {"0", "18446744073709551615"}) {
    auto args =
        nlohmann::json::parse(std::string(R"({"dirPath":)") + nlohmann::json(tree.root()).dump() +
                              R"(,"minSizeMb":)" + size + R"(,"extra":[1,{"x":null}]})");
    auto answer = cmd::dispatch("find_large_files", args, env);
    ASSERT_TRUE(answer.has_value());
    if (!answer->ok()) {
      // Decoding passed when the answer is not an argument error.
      EXPECT_EQ(answer->error().text.find("invalid args"), std::string::npos)
          << answer->error().text;
    }
  }
}

TEST(Dispatch, SystemInfoAnswersSixKeysInOrder) {
  TempTree tree;
  auto answer =
      cmd::dispatch("get_system_info", nlohmann::json::object(), env_for_home(tree.root()));
  ASSERT_TRUE(answer && answer->ok());
  auto value = nlohmann::ordered_json::parse(answer->value());
  std::vector<std::string> keys;
  for (const auto& [key, unused] : value.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"hostname", "os_version", "total_memory", "used_memory",
                                            "cpu_count", "home_dir"}));
  EXPECT_LE(value["used_memory"].get<std::uint64_t>(), value["total_memory"].get<std::uint64_t>());
  EXPECT_GT(value["total_memory"].get<std::uint64_t>(), 0U);
  EXPECT_GE(value["cpu_count"].get<std::uint64_t>(), 1U);
  EXPECT_EQ(value["home_dir"], tree.root());
}

} // namespace
} // namespace cindral::test
