// The parts of the duplicate verification that do not touch the file system.
#include "core/duplicate_scan.hpp"

#include <algorithm>
#include <numeric>

namespace cindral::core {

// Adds each group's wasted bytes, size times copies less one: three copies of 10 bytes add 20.
std::uint64_t DuplicateScanResult::wasted_space() const {
  return std::accumulate(
      groups.begin(), groups.end(), std::uint64_t{0},
      [](std::uint64_t sum, const VerifiedGroup& g) { return sum + g.wasted(); });
}

void order_duplicate_groups(std::vector<VerifiedGroup>& groups) {
  // Copies are sorted first, since the group order's last tie-break reads each group's front path.
  for (VerifiedGroup& group : groups) {
    std::sort(group.copies.begin(), group.copies.end(),
              [](const VerifiedCopy& a, const VerifiedCopy& b) { return a.path < b.path; });
  }
  std::sort(groups.begin(), groups.end(), [](const VerifiedGroup& a, const VerifiedGroup& b) {
    if (a.wasted() != b.wasted()) {
      return a.wasted() > b.wasted();
    }
    if (a.size != b.size) {
      return a.size > b.size;
    }
    // A group with no copies is ranked as if its first path were empty, so it comes before groups
    // with the same waste and size.
    const std::string empty;
    const std::string& a_first = a.copies.empty() ? empty : a.copies.front().path;
    const std::string& b_first = b.copies.empty() ? empty : b.copies.front().path;
    return a_first < b_first;
  });
}

} // namespace cindral::core
