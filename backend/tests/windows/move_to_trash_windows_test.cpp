// The recycle bin's failures read as every other failure of the system: its message and number.
#include "platform/trash.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <string>

namespace cindral {
namespace {

TEST(MoveToTrashWindows, AMissingItemFailsWithTheSystemsMessage) {
  test::TempTree tree;
  const auto moved = platform::move_to_trash(tree.path("never-there"), {});
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().text, "No such file or directory (os error 2)");
}

} // namespace
} // namespace cindral
