// The command table: name matching, argument decoding in table order and its error texts.
#include "commands/dispatch.hpp"
#include "core/json_args.hpp"
#include "core/settings.hpp"
#include "support/temp_tree.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace cindral::test {
namespace {

// One malformed payload per row; name becomes the test's name suffix and what PrintTo shows.
struct DecodeCase {
  const char* name;
  const char* command;
  const char* args;
  const char* error_prefix; // the answer's error text begins with this
};

// Lets gtest print the case by its name on failure instead of dumping the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.name;
}

class ArgumentDecoding : public ::testing::TestWithParam<DecodeCase> {};

// dispatch answers an empty optional for an unknown command and otherwise an ok or error result;
// these commands all exist, so only the error branch is expected, and its value is printed if
// decoding wrongly passed.
TEST_P(ArgumentDecoding, RejectsWithTheKeyAndCommand) {
  const auto& c = GetParam();
  TempTree tree;
  auto answer = cmd::dispatch(c.command, nlohmann::json::parse(c.args), env_for_home(tree.root()));
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok()) << answer->value();
  // rfind with position 0 is a starts-with check: the text after the prefix is allowed to vary.
  EXPECT_EQ(answer->error().text.rfind(c.error_prefix, 0), 0U) << answer->error().text;
}

// Shared prefix for the minSizeMb rows, whose endings differ by the kind of rejection.
constexpr const char* kMinSize = "invalid args `minSizeMb` for command `find_large_files`: ";

// Whole-valued numbers written as 50.0 or 5e1 are refused like 50.5, as are quoted numbers and
// negatives, and a payload that is not an object reads as if every key were missing.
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

// A binary JSON value stands for an IPC call's bytes payload; the error names dirPath, the first
// key the decoder looks for.
TEST(Dispatch, BytesPayloadIsNamed) {
  TempTree tree;
  auto answer = cmd::dispatch("find_duplicates", nlohmann::json::binary({1, 2, 3}),
                              env_for_home(tree.root()));
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(answer->error().text,
            "invalid args `dirPath` for command `find_duplicates`: command find_duplicates "
            "expected a value for key dirPath but the IPC call used a bytes payload");
}

// Declined names get no answer at all rather than an error answer; not_found_text builds the text
// the CLI prints for them, as the CLI tests expect.
TEST(Dispatch, UnknownNamesAreDeclinedCaseSensitively) {
  TempTree tree;
  const auto env = env_for_home(tree.root());
  for (const char* name : {"Get_Drives", "get_drives ", "", "GET_SYSTEM_INFO", "scan"}) {
    EXPECT_FALSE(cmd::dispatch(name, nlohmann::json::object(), env).has_value()) << name;
  }
  EXPECT_EQ(cmd::not_found_text("Get_Drives"), "Command Get_Drives not found");
}

// The exact list and order of the table: a command added, removed or moved must be changed here
// too.
TEST(Dispatch, TableListsEveryCommandInOrder) {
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
                                                  "preview_empty_trash",
                                                  "list_snapshots",
                                                  "get_changes",
                                                  "get_growth_summary",
                                                  "get_drive_trend",
                                                  "forget_history",
                                                  "get_history_notice",
                                                  "open_scan_file"};
  EXPECT_EQ(cmd::command_names(), expected);
}

// 0 and 17592186044415 are the bounds of minSizeMb; 17592186044415 is UINT64_MAX >> 20, or 2^44 -
// 1. The extra key, with nested array and object, must not cause an error.
TEST(Dispatch, ExtraKeysAreIgnoredAndBoundaryIntegersAccepted) {
  TempTree tree;
  const auto env = env_for_home(tree.root());
  for (const char* size : {"0", "17592186044415"}) {
    auto args =
        nlohmann::json::parse(std::string(R"({"dirPath":)") + nlohmann::json(tree.root()).dump() +
                              R"(,"minSizeMb":)" + size + R"(,"extra":[1,{"x":null}]})");
    auto answer = cmd::dispatch("find_large_files", args, env);
    ASSERT_TRUE(answer.has_value());
    // The root is real, so the command may run and fail for other reasons; only an argument error
    // counts as a failure here.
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
  // ordered_json keeps keys in the order written, whereas plain json sorts them, which would hide
  // the order checked below.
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

// Every integer argument of the table, each in its command's arguments: `@` stands for the value
// and HOME for the fixture's home. A command added with an integer argument gets a row here.
struct IntegerArgument {
  const char* command;
  const char* key; // the argument the error names
  const char* args;
  // For example minSizeMb: UINT64_MAX >> 20 is 17592186044415, and that many MiB times 2^20 still
  // fits in 64 bits.
  std::uint64_t largest; // accepted; one more is refused
};

void PrintTo(const IntegerArgument& c, std::ostream* out) {
  *out << c.command << "." << c.key;
}

// The cap for the rows whose integers carry no tighter bound of their own.
constexpr std::uint64_t kExact = core::kMaxExactInteger;

// daysOld's largest is UINT64_MAX / 86400 = 213503982334601, whose seconds fit in 64 bits. The
// first delete_items row carries a valid first item, so the error must come from the second
// element; the second row uses the array form of an item.
const IntegerArgument kIntegerArguments[] = {
    // Its bytes, in megabytes of either kind, stay within 64 bits.
    {"find_large_files", "minSizeMb", R"({"dirPath":"HOME","minSizeMb":@})", UINT64_MAX >> 20U},
    // Its seconds stay within 64 bits.
    {"find_old_downloads", "daysOld", R"({"daysOld":@})", UINT64_MAX / 86400},
    {"delete_items", "items",
     R"({"items":[{"path":"HOME/none","size":1,"move_to_trash":false},)"
     R"({"path":"HOME/none","size":@,"move_to_trash":false}]})",
     kExact},
    {"delete_items", "items", R"({"items":[["HOME/none",@,true]]})", kExact},
    {"list_explore_folder", "offset",
     R"({"path":"HOME","sizeMode":"disk","offset":@,"limit":1,"depth":1})", kExact},
    // More than there are is the rows there are: the answer's total_children says how many.
    {"list_explore_folder", "limit",
     R"({"path":"HOME","sizeMode":"disk","offset":0,"limit":@,"depth":1})", kExact},
    {"list_explore_folder", "depth",
     R"({"path":"HOME","sizeMode":"disk","offset":0,"limit":1,"depth":@})", 2},
    {"start_duplicates", "minSize", R"({"rootPath":"HOME/none","minSize":@})", kExact},
    {"set_settings", "largeFileMinMb",
     R"({"largeFileMinMb":@,"oldDownloadDays":30,"exploreRoot":"","sizeMode":"disk",)"
     R"("excludedFolders":[]})",
     core::kMaxLargeFileMinMb},
    {"set_settings", "oldDownloadDays",
     R"({"largeFileMinMb":50,"oldDownloadDays":@,"exploreRoot":"","sizeMode":"disk",)"
     R"("excludedFolders":[]})",
     core::kMaxOldDownloadDays},
};

class IntegerArguments : public ::testing::TestWithParam<IntegerArgument> {
protected:
  // The command's answer with `value` written in place of `@`: its error text, or "" when it
  // succeeded.
  std::string answer_to(const std::string& value) {
    std::string args = GetParam().args;
    // Each row's args hold exactly one `@`.
    args.replace(args.find('@'), 1, value);
    // The home as JSON text: a Windows path's backslashes are escapes there.
    const auto quoted = nlohmann::json(tree_.root()).dump();
    // Strips the surrounding quotes, leaving escaped text that fits inside a string literal
    // already in args: a root of C:\t becomes C:\\t.
    const auto home = quoted.substr(1, quoted.size() - 2);
    // Every HOME is replaced, including those inside longer paths such as HOME/none.
    for (auto at = args.find("HOME"); at != std::string::npos; at = args.find("HOME")) {
      args.replace(at, 4, home);
    }
    // jobs_ is passed so that commands such as start_duplicates have somewhere to run.
    auto answer = cmd::dispatch(GetParam().command, nlohmann::json::parse(args),
                                env_for_home(tree_.root()), nullptr, &jobs_);
    EXPECT_TRUE(answer.has_value());
    // "" stands for success, which callers read as "no argument error".
    return answer && !answer->ok() ? answer->error().text : "";
  }

  TempTree tree_;
  // The callback, taking a name and a text, ignores every event, as nothing here observes job
  // progress.
  cmd::Jobs jobs_{[](std::string_view, const std::string&) {}};
};

TEST_P(IntegerArguments, PastTheLargestUsableAreRefusedNamingTheKey) {
  const auto& c = GetParam();
  const std::string prefix = std::string("invalid args `") + c.key + "` for command `" + c.command +
                             "`: invalid value: integer `";
  // Four values past the bound: one more than the largest, one more than kExact, a value between
  // 2^63 and 2^64, and UINT64_MAX itself.
  const std::string too_large[] = {std::to_string(c.largest + 1), std::to_string(kExact + 1),
                                   "18000000000000000000", "18446744073709551615"};
  for (const auto& value : too_large) {
    const auto error = answer_to(value);
    // The refused value must be echoed exactly as written, between backticks, before ", expected".
    EXPECT_EQ(error.rfind(prefix + value + "`, expected", 0), 0U) << value << ": " << error;
  }
  // The largest decodes: whatever the command then answers, it is not about its arguments.
  const auto error = answer_to(std::to_string(c.largest));
  EXPECT_EQ(error.find("invalid args"), std::string::npos) << error;
}

// The row index joins the command and key because delete_items has two rows with the key items,
// and test names must be unique.
INSTANTIATE_TEST_SUITE_P(Dispatch, IntegerArguments, ::testing::ValuesIn(kIntegerArguments),
                         [](const auto& info) {
                           return std::string(info.param.command) + "_" + info.param.key +
                                  std::to_string(info.index);
                         });

} // namespace
} // namespace cindral::test
