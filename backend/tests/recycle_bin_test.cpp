// get_recycle_bin_size and empty_recycle_bin over a fake system.
#include "commands/commands.hpp"
#include "support/fake_system.hpp"

#include <gtest/gtest.h>

namespace cindral::cmd {
namespace {

TEST(RecycleBinSize, ShowsTheSummaryOrZeros) {
  core::SystemAccess system = core::unavailable_system("unexpected");
  system.trash_summary = []() -> core::Result<core::TrashSummary> {
    return core::TrashSummary{3, 1536};
  };
  auto info = get_recycle_bin_size(test::env_with_system(system));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value().size, 1536U);
  EXPECT_EQ(info.value().count, 3U);

  auto failed = get_recycle_bin_size(test::env_with_system(core::unavailable_system("x")));
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed.value().size, 0U);
  EXPECT_EQ(failed.value().count, 0U);
}

TEST(EmptyRecycleBin, TrueOnlyWhenEverythingWent) {
  int runs = 0;
  core::SystemAccess system = core::unavailable_system("unexpected");
  system.empty_trash = [&runs]() -> core::Status {
    ++runs;
    return core::Unit{};
  };
  auto emptied = empty_recycle_bin(test::env_with_system(system));
  ASSERT_TRUE(emptied.ok());
  EXPECT_TRUE(emptied.value());
  EXPECT_EQ(runs, 1);

  auto failed = empty_recycle_bin(
      test::env_with_system(core::unavailable_system("/home/u/.local/share/Trash/files/a: busy")));
  ASSERT_TRUE(failed.ok());
  EXPECT_FALSE(failed.value());
}

} // namespace
} // namespace cindral::cmd
