// Argument decoders on hostile values: strings the system would cut at a NUL, and values that are
// described in an error text by their type, whatever their size or depth.
#include "commands/dispatch.hpp"
#include "core/json_args.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>

namespace cindral::test {
namespace {

using core::Json;
using namespace std::string_literals;

constexpr const char* kNulReason =
    "invalid value: string with a NUL character, expected a string without NUL characters";

struct NulCase {
  const char* name;
  const char* command;
  const char* key;
  Json payload;
};

void PrintTo(const NulCase& c, std::ostream* out) {
  *out << c.name;
}

// Any decoder result that failed, as its error text; "" when it decoded.
template <class T> std::string error_of(const core::Result<T>& r) {
  return r.ok() ? "" : r.error().text;
}

std::string decode(const NulCase& c) {
  const core::ArgSource src{c.command, c.payload};
  const std::string_view key = c.key;
  if (key == "paths") {
    return error_of(core::arg_strings(src, key));
  }
  if (key == "items") {
    return error_of(core::arg_delete_items(src, key));
  }
  return error_of(core::arg_string(src, key));
}

class NulInStrings : public ::testing::TestWithParam<NulCase> {};

TEST_P(NulInStrings, AreAnArgumentErrorNamingTheKey) {
  const auto& c = GetParam();
  EXPECT_EQ(decode(c),
            "invalid args `"s + c.key + "` for command `" + c.command + "`: " + kNulReason);
}

const std::string kCut = "keep.txt\0.bak"s;

INSTANTIATE_TEST_SUITE_P(
    JsonArgs, NulInStrings,
    ::testing::Values(
        NulCase{"path", "open_in_explorer", "path", {{"path", kCut}}},
        NulCase{"dir_path", "find_large_files", "dirPath", {{"dirPath", "/tmp\0/etc"s}}},
        NulCase{"nul_alone", "find_duplicates", "dirPath", {{"dirPath", "\0"s}}},
        NulCase{"uninstall_string",
                "uninstall_app",
                "uninstallString",
                {{"uninstallString", "true\0; rm -rf ~"s}}},
        NulCase{"second_of_paths", "clean_app_cache", "paths", {{"paths", {"/a", kCut}}}},
        NulCase{"item_object",
                "delete_items",
                "items",
                {{"items", {{{"path", kCut}, {"size", 1}, {"move_to_trash", false}}}}}},
        NulCase{"item_array", "delete_items", "items", {{"items", {{kCut, 1, false}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonArgs, OrdinaryStringsStillDecode) {
  const Json payload = {{"path", "/home/ann/a b\tc \xC3\xA9.txt"}, {"paths", {"", "/x"}}};
  auto path = core::arg_string({"open_in_explorer", payload}, "path");
  ASSERT_TRUE(path.ok()) << path.error().text;
  EXPECT_EQ(path.value(), "/home/ann/a b\tc \xC3\xA9.txt");
  auto paths = core::arg_strings({"clean_app_cache", payload}, "paths");
  ASSERT_TRUE(paths.ok()) << paths.error().text;
  EXPECT_EQ(paths.value(), (std::vector<std::string>{"", "/x"}));
}

// The fixture fault: a delete of "keep.txt<NUL>.bak" reached the system as "keep.txt".
TEST(JsonArgs, ADeleteWithANulInItsPathRemovesNothing) {
  TempTree tree;
  tree.text_file("keep.txt", "keep");
  tree.text_file("keep.txt.bak", "bak");
  for (bool to_trash : {false, true}) {
    const Json args = {{"items", {{tree.path("keep.txt") + "\0.bak"s, 4, to_trash}}}};
    auto answer = cmd::dispatch("delete_items", args, env_for_home(tree.root()));
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok()) << answer->value();
    EXPECT_EQ(answer->error().text.rfind("invalid args `items` for command `delete_items`: ", 0),
              0U);
    EXPECT_EQ(tree.read("keep.txt"), "keep");
    EXPECT_EQ(tree.read("keep.txt.bak"), "bak");
  }
}

// Built level by level: the library takes such a value apart without recursing.
Json nested_arrays(int depth) {
  Json value = Json::array();
  for (int i = 1; i < depth; ++i) {
    value = Json::array({std::move(value)});
  }
  return value;
}

TEST(JsonArgs, MismatchesNameTheTypeWithoutQuotingTheValue) {
  // Deep values are moved, never copied: the library copies a value one level per call.
  Json deep_object = Json::object();
  deep_object["a"] = nested_arrays(100'000);
  std::vector<std::pair<Json, const char*>> cases;
  cases.emplace_back(nested_arrays(100'000), "invalid type: sequence, expected u64");
  cases.emplace_back(std::move(deep_object), "invalid type: map, expected u64");
  cases.emplace_back(std::string(1 << 20, 'x'), "invalid type: string, expected u64");
  cases.emplace_back("50", "invalid type: string, expected u64");
  cases.emplace_back(50.5, "invalid type: floating point `50.5`, expected u64");
  cases.emplace_back(-5, "invalid value: integer `-5`, expected u64");
  cases.emplace_back(true, "invalid type: boolean `true`, expected u64");
  cases.emplace_back(nullptr, "invalid type: null, expected u64");
  for (auto& [value, reason] : cases) {
    Json payload = Json::object();
    payload["minSizeMb"] = std::move(value);
    auto r = core::arg_u64({"find_large_files", payload}, "minSizeMb");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text,
              std::string("invalid args `minSizeMb` for command `find_large_files`: ") + reason);
  }
}

// The page writes numbers as doubles: past 2^53 - 1 a value has been rounded on the way, so an
// offset or a size of 1.8e19 names nothing for certain. Signed and unsigned readings alike.
TEST(JsonArgs, IntegersStopAtWhatThePageWritesExactly) {
  const std::string reason = " for command `find_large_files`: invalid value: integer `";
  const std::pair<Json, const char*> refused[] = {
      {Json(std::uint64_t{9007199254740992}), "9007199254740992"},
      {Json(std::int64_t{9007199254740993}), "9007199254740993"},
      {Json(std::uint64_t{18000000000000000000U}), "18000000000000000000"},
      {Json(UINT64_MAX), "18446744073709551615"},
  };
  for (const auto& [value, shown] : refused) {
    const Json payload = {{"minSizeMb", value}};
    const auto r = core::arg_u64({"find_large_files", payload}, "minSizeMb");
    ASSERT_FALSE(r.ok()) << shown;
    EXPECT_EQ(r.error().text, "invalid args `minSizeMb`" + reason + shown +
                                  "`, expected an integer up to 9007199254740991");
  }
  const Json largest = {{"minSizeMb", std::int64_t{9007199254740991}}};
  const auto r = core::arg_u64({"find_large_files", largest}, "minSizeMb");
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r.value(), core::kMaxExactInteger);

  // Inside a deletion list too, and in a range with no upper bound of its own.
  const Json items = {{"items", {{"/x", std::uint64_t{1} << 60U, true}}}};
  EXPECT_EQ(error_of(core::arg_delete_items({"delete_items", items}, "items")),
            "invalid args `items` for command `delete_items`: invalid value: integer "
            "`1152921504606846976`, expected an integer up to 9007199254740991");
  const Json min_size = {{"minSize", UINT64_MAX}};
  EXPECT_EQ(error_of(core::arg_u64_in({"start_duplicates", min_size}, "minSize", 1, UINT64_MAX)),
            "invalid args `minSize` for command `start_duplicates`: invalid value: integer "
            "`18446744073709551615`, expected an integer up to 9007199254740991");
}

TEST(JsonArgs, ADuplicateKeyIsNamedEscapedAndCut) {
  const std::pair<std::string, std::string> cases[] = {
      {"path", "path"},
      {"", ""},
      {"a\nb\x07`", "a\\nb\\u0007`"},
      {"line\nbreak\x1b[31m", "line\\nbreak\\u001b[31m"},
      {"tab\t", "tab\\t"},
      {std::string(64, 'k') + "tail", std::string(64, 'k') + "..."},
      // Cut between whole characters: 63 ASCII bytes and then a two-byte letter.
      {std::string(63, 'k') + "\xC3\xA9z", std::string(63, 'k') + "..."},
  };
  for (const auto& [key, shown] : cases) {
    EXPECT_EQ(core::duplicate_key_text("delete_items", key),
              "invalid args: duplicate key `" + shown + "` in command `delete_items`");
  }
  EXPECT_EQ(core::duplicate_key_text("x\ny", "k"),
            "invalid args: duplicate key `k` in command `x\\ny`");
}

} // namespace
} // namespace cindral::test
