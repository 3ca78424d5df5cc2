// The timestamp text: UTC, whole seconds, empty before 1970.
#include "core/timestamp.hpp"

#include <gtest/gtest.h>

namespace cindral::test {
namespace {

TEST(Timestamp, PosixTimes) {
  struct Case {
    core::FileTime time;
    const char* text;
  };
  const Case cases[] = {
      {{0, 500000000}, "1970-01-01T00:00:00"}, // the half second is dropped
      {{-1, 999999900}, ""},                   // one 100-ns tick before 1970
      {{-86400, 0}, ""},
      {{951782400, 0}, "2000-02-29T00:00:00"}, // leap day
      {{1700000000, 999999999}, "2023-11-14T22:13:20"},
      {{32503680000, 0}, "3000-01-01T00:00:00"}, // far future
      {{253402300799, 0}, "9999-12-31T23:59:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::timestamp_text(c.time), c.text) << c.time.seconds;
  }
}

TEST(Timestamp, WindowsFileTimes) {
  constexpr std::uint64_t kAt1970 = 116444736000000000ULL;
  EXPECT_EQ(core::timestamp_text_from_filetime(kAt1970 + 5000000), "1970-01-01T00:00:00");
  EXPECT_EQ(core::timestamp_text_from_filetime(kAt1970 - 1), "");
  EXPECT_EQ(core::timestamp_text_from_filetime(0), "");
  EXPECT_EQ(core::timestamp_text_from_filetime(kAt1970 + 17000000000000000ULL),
            "2023-11-14T22:13:20");
}

} // namespace
} // namespace cindral::test
