// Which snapshots of one root the history keeps: every one of the last 7 days, the newest of
// each day for 30 days, the newest of each week for a year. Days and weeks are counted in UTC
// from 1970, so a snapshot kept as its day's newest stays kept as later ones come.
#include "core/history_store.hpp"

#include <algorithm>
#include <set>

namespace cindral::core {
namespace {

constexpr std::int64_t kRetentionDay = std::int64_t{24} * 60 * 60;
constexpr std::int64_t kRetentionWeek = 7 * kRetentionDay;
constexpr std::int64_t kKeepAll = 7 * kRetentionDay;
constexpr std::int64_t kKeepDaily = 30 * kRetentionDay;
constexpr std::int64_t kKeepWeekly = 365 * kRetentionDay;

// Floor division, so times before 1970 fall in the bucket below.
std::int64_t retention_bucket(std::int64_t time, std::int64_t length) {
  return time >= 0 ? time / length : -((-time + length - 1) / length);
}

} // namespace

std::vector<std::int64_t> snapshots_to_drop(const std::vector<SnapshotInfo>& snapshots,
                                            std::int64_t now) {
  std::vector<const SnapshotInfo*> newest_first;
  newest_first.reserve(snapshots.size());
  for (const auto& snapshot : snapshots) {
    newest_first.push_back(&snapshot);
  }
  std::sort(newest_first.begin(), newest_first.end(),
            [](const SnapshotInfo* a, const SnapshotInfo* b) {
              return a->time != b->time ? a->time > b->time : a->id > b->id;
            });
  std::set<std::int64_t> days_seen;
  std::set<std::int64_t> weeks_seen;
  std::vector<std::int64_t> drop;
  for (const SnapshotInfo* snapshot : newest_first) {
    const std::int64_t age = now - snapshot->time;
    // Whether it is the newest of its day and of its week, counting every snapshot.
    const bool first_of_day =
        days_seen.insert(retention_bucket(snapshot->time, kRetentionDay)).second;
    const bool first_of_week =
        weeks_seen.insert(retention_bucket(snapshot->time, kRetentionWeek)).second;
    const bool keep = age < kKeepAll || (age < kKeepDaily && first_of_day) ||
                      (age < kKeepWeekly && first_of_week);
    if (!keep) {
      drop.push_back(snapshot->id);
    }
  }
  std::sort(drop.begin(), drop.end());
  return drop;
}

} // namespace cindral::core
