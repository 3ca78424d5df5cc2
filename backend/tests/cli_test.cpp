// cindral-cli as a user runs it: exit codes and which stream carries what.
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cindral::test {
namespace {

TEST(Cli, SuccessGoesToStdout) {
  TempTree home;
  auto r = run_process({cli_path(), "get_system_info"}, {{"HOME", home.root()}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  auto value = nlohmann::json::parse(r.out);
  EXPECT_EQ(value["home_dir"], home.root());
}

TEST(Cli, ErrorsGoToStderrWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"Get_Drives", "{}"}, "Command Get_Drives not found\n"},
      {{"scan_categories", "{}"},
       "invalid args `driveLetter` for command `scan_categories`: command scan_categories "
       "missing required key driveLetter\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {cli_path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = run_process(argv);
    EXPECT_EQ(r.exit_code, 1) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  auto r = run_process({cli_path(), "find_large_files", R"({"dirPath":"/","minSizeMb":50.5})"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("invalid args `minSizeMb` for command `find_large_files`: ", 0), 0U);
}

TEST(Cli, UsageErrors) {
  auto bad_json = run_process({cli_path(), "get_drives", "{not json"});
  EXPECT_EQ(bad_json.exit_code, 2);
  EXPECT_NE(bad_json.err.find("not valid JSON"), std::string::npos);
  auto no_args = run_process({cli_path()});
  EXPECT_EQ(no_args.exit_code, 2);
  auto help = run_process({cli_path(), "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("usage: cindral-cli"), std::string::npos);
  EXPECT_NE(help.out.find("empty_recycle_bin"), std::string::npos);
}

} // namespace
} // namespace cindral::test
