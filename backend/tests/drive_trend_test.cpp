// When a drive will be full: a least-squares line through the last month's free space, only
// with three points or more and only when free space falls.
#include "core/drive_trend.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace cindral {
namespace {

constexpr std::int64_t kDay = 24 * 60 * 60;
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::uint64_t kGB = 1'000'000'000;

// (days before now, free GB) pairs on one drive.
std::vector<core::DrivePoint> drive_points(const std::vector<std::pair<double, double>>& at) {
  std::vector<core::DrivePoint> points;
  for (const auto& [days_ago, free_gb] : at) {
    points.push_back({"/", kNow - static_cast<std::int64_t>(days_ago * kDay),
                      static_cast<std::uint64_t>(free_gb * kGB), 500 * kGB});
  }
  return points;
}

struct TrendCase {
  const char* what;
  std::vector<std::pair<double, double>> points;
  std::optional<double> days; // expected
};

TEST(DriveTrend, each_case_gives_its_days_or_none) {
  const std::vector<TrendCase> cases = {
      {"a steady fall of 10 GB a day from 100 GB now", {{2, 120}, {1, 110}, {0, 100}}, 10.0},
      {"the line is fitted, not drawn through the last two points",
       // about 10 GB a day with noise, the last point below the line
       {{3, 131}, {2, 119}, {1, 111}, {0, 99}},
       // slope -10.4 GB/day, line at now 99.4: by hand from the least-squares formulas
       99.4 / 10.4},
      {"points spread over the month, out of order", {{0, 50}, {20, 90}, {10, 70}}, 25.0},
      {"two points are not enough", {{1, 110}, {0, 100}}, std::nullopt},
      {"points older than 30 days do not count",
       {{40, 300}, {35, 250}, {1, 110}, {0, 100}},
       std::nullopt},
      {"free space growing: never full at this rate", {{2, 100}, {1, 110}, {0, 120}}, std::nullopt},
      {"free space steady", {{2, 100}, {1, 100}, {0, 100}}, std::nullopt},
      {"every point at one moment has no direction", {{0, 100}, {0, 90}, {0, 80}}, std::nullopt},
      {"points after now are not yet measured",
       {{-2, 80}, {-1, 90}, {0, 100}, {1, 90}},
       std::nullopt},
      {"a line already below zero now is full now", {{3, 25}, {2, 15}, {1, 5}}, 0.0},
  };
  for (const TrendCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = core::days_until_full(drive_points(c.points), kNow);
    ASSERT_EQ(got.has_value(), c.days.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.days, 1e-6);
    }
  }
}

TEST(DriveTrend, a_fall_of_a_few_bytes_on_a_large_drive_keeps_its_precision) {
  // 16 TB free, falling by 1 MB a day: seconds since 1970 and such sizes would lose the slope
  // in a fit that did not centre them.
  std::vector<core::DrivePoint> points;
  for (int day = 0; day < 10; ++day) {
    points.push_back({"/srv", kNow - day * kDay, 16'000'000'000'000ULL + day * 1'000'000ULL, 0});
  }
  const auto got = core::days_until_full(points, kNow);
  ASSERT_TRUE(got.has_value());
  EXPECT_NEAR(*got, 16'000'000.0, 1.0);
}

} // namespace
} // namespace cindral
