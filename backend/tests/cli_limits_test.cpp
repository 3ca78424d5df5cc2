// cindral-cli's argument object read with the window's bounds and rules: a hostile ARGS_JSON is
// a usage error or an argument error with a short text, never a crash, and never echoed back.
#include "support/run_process.hpp"

#include <gtest/gtest.h>

namespace cindral::test {
namespace {

// As deep as one command-line argument can carry (the kernel takes up to 128 KiB per argument;
// a Windows command line holds at most 32767 UTF-16 units in all).
TEST(CliLimits, DeeplyNestedArgumentsAreRefused) {
#ifdef _WIN32
  const std::size_t depth = 16'000;
#else
  const std::size_t depth = 65'000;
#endif
  for (const char* command : {"clean_app_cache", "find_large_files", "no_such_command"}) {
    const std::string args =
        R"({"paths":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    auto r = run_process({cli_path(), command, args});
    EXPECT_EQ(r.exit_code, 2) << command;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "cindral-cli: ARGS_JSON is refused: the text nests arrays and objects more "
                     "than 64 levels deep\n");
  }
}

TEST(CliLimits, ArgumentsWithinTheBoundsStillRun) {
  // A path full of brackets is text, not nesting.
  const std::string args =
      R"({"dirPath":"/nonexistent/[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[","minSizeMb":1,"x":)" +
      std::string(62, '[') + std::string(62, ']') + "}";
  auto r = run_process({cli_path(), "find_large_files", args});
  EXPECT_EQ(r.err.find("ARGS_JSON"), std::string::npos) << r.err;
}

// A key written twice, at any depth, and an integer past what a script writes exactly are the
// command's argument errors (status 1), as the window answers them.
TEST(CliLimits, RepeatedKeysAndInexactIntegersAreArgumentErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"dirPath":"/nonexistent/a","minSizeMb":1,"dirPath":"/nonexistent/b"})",
       "invalid args: duplicate key `dirPath` in command `find_large_files`\n"},
      {R"({"dirPath":"/nonexistent","minSizeMb":1,"x":[{"y":1,"y":2}]})",
       "invalid args: duplicate key `y` in command `find_large_files`\n"},
      {R"({"dirPath":"/nonexistent","minSizeMb":18000000000000000000})",
       "invalid args `minSizeMb` for command `find_large_files`: invalid value: integer "
       "`18000000000000000000`, expected an integer up to 9007199254740991\n"},
      {R"({"dirPath":"/nonexistent","minSizeMb":17592186044416})",
       "invalid args `minSizeMb` for command `find_large_files`: invalid value: integer "
       "`17592186044416`, expected an integer from 0 to 17592186044415\n"},
  };
  for (const auto& [args, error] : cases) {
    auto r = run_process({cli_path(), "find_large_files", args});
    EXPECT_EQ(r.exit_code, 1) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, error);
  }
}

} // namespace
} // namespace cindral::test
