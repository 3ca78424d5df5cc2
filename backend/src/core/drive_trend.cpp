// A straight line through a drive's free space over the last month, fitted by least squares. The
// times are taken relative to their mean, in days: seconds since 1970 squared would leave a
// double too few digits for the fit.
#include "core/drive_trend.hpp"

namespace cindral::core {
namespace {

constexpr std::int64_t kTrendWindowSeconds = std::int64_t{30} * 24 * 60 * 60;
constexpr double kSecondsPerDay = 24.0 * 60 * 60;
constexpr std::size_t kTrendLeastPoints = 3;

} // namespace

std::optional<double> days_until_full(const std::vector<DrivePoint>& points, std::int64_t now) {
  std::vector<const DrivePoint*> recent;
  for (const DrivePoint& point : points) {
    if (point.time <= now && now - point.time <= kTrendWindowSeconds) {
      recent.push_back(&point);
    }
  }
  if (recent.size() < kTrendLeastPoints) {
    return std::nullopt;
  }
  const auto n = static_cast<double>(recent.size());
  double mean_day = 0;
  double mean_free = 0;
  for (const DrivePoint* point : recent) {
    mean_day += static_cast<double>(point->time - now) / kSecondsPerDay / n;
    mean_free += static_cast<double>(point->free) / n;
  }
  double spread = 0;   // sum of (x - mean x)^2
  double together = 0; // sum of (x - mean x)(y - mean y)
  for (const DrivePoint* point : recent) {
    const double x = static_cast<double>(point->time - now) / kSecondsPerDay - mean_day;
    spread += x * x;
    together += x * (static_cast<double>(point->free) - mean_free);
  }
  if (spread <= 0) {
    return std::nullopt; // every point at one moment: no direction
  }
  const double slope = together / spread; // bytes a day
  if (!(slope < 0)) {
    return std::nullopt; // free space steady or growing: never full at this rate
  }
  // The line's free space now (x = 0 is now), then the days it takes to fall to zero.
  const double free_now = mean_free - slope * mean_day;
  return free_now <= 0 ? 0.0 : free_now / -slope;
}

} // namespace cindral::core
