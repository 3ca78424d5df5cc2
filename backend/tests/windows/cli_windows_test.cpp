// cindral-cli started as a Windows program (CreateProcessW) on real temporary trees: exit codes,
// which stream carries what, and a path with blanks reaching it whole.
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace cindral::test {
namespace {

using nlohmann::json;

// The first line of a stream, without its line end however the program wrote it.
std::string first_line(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

TEST(CliWindows, ExitCodesAndStreams) {
  const auto version = run_process({cli_path(), "--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(first_line(version.out), std::string("cindral-cli ") + CINDRAL_VERSION);

  const auto unknown = run_process({cli_path(), "Get_Drives", "{}"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(first_line(unknown.err), "Command Get_Drives not found");

  const auto bad_json = run_process({cli_path(), "get_drives", "{not json"});
  EXPECT_EQ(bad_json.exit_code, 2);
  EXPECT_NE(bad_json.err.find("not valid JSON"), std::string::npos);
  EXPECT_EQ(run_process({cli_path()}).exit_code, 2);
}

TEST(CliWindows, FindsLargeFilesBelowAPathWithBlanks) {
  TempTree tree;
  const std::string big = tree.file("My Files/film of summer.mkv", 3 << 20);
  tree.file("My Files/small.txt", 10);
  const json args = {{"dirPath", tree.path("My Files")}, {"minSizeMb", 1}};
  const auto r = run_process({cli_path(), "find_large_files", args.dump()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json found = json::parse(r.out);
  ASSERT_EQ(found.size(), 1U) << r.out;
  EXPECT_EQ(found[0]["path"], big);
  EXPECT_EQ(found[0]["size"], 3 << 20);
}

TEST(CliWindows, GetSystemInfoAnswersJson) {
  const auto r = run_process({cli_path(), "get_system_info"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const json info = json::parse(r.out);
  EXPECT_FALSE(info["home_dir"].get<std::string>().empty());
}

} // namespace
} // namespace cindral::test
