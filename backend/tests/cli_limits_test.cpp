// cindral-cli's argument object read with the window's bounds: a hostile ARGS_JSON is a usage
// error with a short text, never a crash, and never echoed back.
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

} // namespace
} // namespace cindral::test
