// get_recycle_bin_size and empty_recycle_bin over a fake runner.
#include "commands/commands.hpp"
#include "platform/scripts.hpp"
#include "support/fake_runner.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>

namespace cindral::cmd {
namespace {

using test::env_answering;

TEST(RecycleBinSize, ReadsTheScriptOutput) {
  struct Case {
    const char* output;
    std::uint64_t size, count;
  };
  const Case cases[] = {
      {"{\r\n    \"Count\":  3,\r\n    \"Size\":  1536\r\n}\r\n", 1536, 3},
      {R"({"Size":1536,"Count":3})", 1536, 3},
      {R"({"Count":0,"Size":0})", 0, 0},
      {R"({"Count":2,"Size":12.5})", 0, 2},
      {R"({"Count":-1,"Size":"100"})", 0, 0},
      {R"({"Count":4,"Extra":true})", 0, 4},
      {R"({"count":4,"size":5})", 0, 0},
      {R"([{"Count":4,"Size":5}])", 0, 0},
      {"null", 0, 0},
      {"", 0, 0},
      {"not json", 0, 0},
  };
  for (const auto& c : cases) {
    std::string seen;
    auto info = get_recycle_bin_size(env_answering(std::string(c.output), &seen));
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info.value().size, c.size) << c.output;
    EXPECT_EQ(info.value().count, c.count) << c.output;
    EXPECT_EQ(seen, platform::scripts::kRecycleBinSize);
  }
  auto failed = get_recycle_bin_size(env_answering(core::fail("program not found")));
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed.value().size, 0U);
  EXPECT_EQ(failed.value().count, 0U);
}

TEST(EmptyRecycleBin, TrueOnlyWhenTheRunnerSucceeds) {
  std::string seen;
  auto emptied = empty_recycle_bin(env_answering(std::string("whatever it printed"), &seen));
  ASSERT_TRUE(emptied.ok());
  EXPECT_TRUE(emptied.value());
  EXPECT_EQ(seen, platform::scripts::kEmptyRecycleBin);
  auto failed = empty_recycle_bin(env_answering(core::fail("program not found")));
  ASSERT_TRUE(failed.ok());
  EXPECT_FALSE(failed.value());
}

} // namespace
} // namespace cindral::cmd
