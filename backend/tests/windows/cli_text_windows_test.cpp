// cindral-cli's text at the Windows process edge: arguments that the ANSI code page cannot hold
// reach the commands whole, and the streams end lines with "\n" alone, as on every other system.
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace cindral::test {
namespace {

using nlohmann::json;

TEST(CliTextWindows, LinesEndInNewlineAloneOnBothStreams) {
  const auto version = run_process({cli_path(), "--version"});
  EXPECT_EQ(version.out, std::string("cindral-cli ") + CINDRAL_VERSION + "\n");
  const auto unknown = run_process({cli_path(), "Get_Drives", "{}"});
  EXPECT_EQ(unknown.err, "Command Get_Drives not found\n");
  const auto help = run_process({cli_path(), "--help"});
  EXPECT_EQ(help.out.find('\r'), std::string::npos);
}

TEST(CliTextWindows, ArgumentsBeyondTheCodePageArriveWhole) {
  const char* const names[] = {"Ünïcödé", "✓ done", "日本語", "Ελληνικά €"};
  for (const std::string name : names) {
    TempTree tree;
    const std::string big = tree.file(name + "/" + name + ".bin", 2 << 20);
    const json args = {{"dirPath", tree.path(name)}, {"minSizeMb", 1}};
    const auto r = run_process({cli_path(), "find_large_files", args.dump()});
    ASSERT_EQ(r.exit_code, 0) << name << ": " << r.err;
    const json found = json::parse(r.out);
    ASSERT_EQ(found.size(), 1U) << r.out;
    EXPECT_EQ(found[0]["path"], big);
  }
}

} // namespace
} // namespace cindral::test
