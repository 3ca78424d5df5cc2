// When a drive will be full, from its free space over time.
#pragma once

#include "core/history_store.hpp"

#include <optional>
#include <vector>

namespace cindral::core {

// Days until free space reaches zero by a least-squares line through the points of the 30 days
// before `now`; nothing with fewer than 3 such points or when free space is not falling.
std::optional<double> days_until_full(const std::vector<DrivePoint>& points, std::int64_t now);

} // namespace cindral::core
