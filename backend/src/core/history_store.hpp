// The history store: one SQLite file per user holding snapshots of explore builds, drives' free
// space over time (and later the cleanings done). Several processes may write at once (the
// window and the CLI): WAL and a busy timeout. A damaged file, or one written by a newer
// version, is renamed aside and a new one started, never written over.
#pragma once

#include "core/result.hpp"
#include "core/size_tree.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cindral::core {

struct SnapshotInfo {
  std::int64_t id = 0;
  std::string root;
  std::uint64_t device = 0;
  std::int64_t time = 0; // seconds since 1970
  std::uint64_t apparent = 0;
  std::uint64_t disk = 0;
  std::uint64_t entries = 0;
};

struct DrivePoint {
  std::string drive;      // the mount point (Linux) or drive letter (Windows) as get_drives says
  std::int64_t time = 0;  // seconds since 1970
  std::uint64_t free = 0; // bytes available to the user
  std::uint64_t total = 0;
};

// The file is kept under this size by dropping the oldest snapshots.
inline constexpr std::uint64_t kHistoryMaxBytes = 64ULL * 1024 * 1024;

// One connection to the file: use it from one thread at a time (each process or thread that
// writes at once opens its own).
class HistoryStore {
public:
  // Opens or creates the store at `file`: missing folders made 0700, the file 0600, WAL, the
  // schema brought forward. A file that is not a database, fails its integrity check or carries
  // a newer schema is renamed "<file>.damaged-<time>" (or ".newer-<time>") and a new one begun;
  // notice() then says so, once. `max_bytes` is the cap of the file (tests use a small one).
  static Result<HistoryStore> open(const std::string& file,
                                   std::uint64_t max_bytes = kHistoryMaxBytes);

  HistoryStore(HistoryStore&&) noexcept;
  HistoryStore& operator=(HistoryStore&&) noexcept;
  ~HistoryStore();

  // "" unless opening set a file aside: what happened and the name it now has.
  const std::string& notice() const;

  // Records a snapshot in one transaction (a process killed meanwhile leaves the earlier ones
  // whole), then applies retention. The new snapshot's id.
  Result<std::int64_t> record(const SizeTree& tree);
  // Newest first; only those of `root` when given.
  Result<std::vector<SnapshotInfo>> snapshots(const std::optional<std::string>& root) const;
  Result<SizeTree> load(std::int64_t id) const;

  Status record_drives(const std::vector<DrivePoint>& points);
  // One drive's points at or after `since`, oldest first.
  Result<std::vector<DrivePoint>> drive_points(const std::string& drive, std::int64_t since) const;

  // Empties the store (every snapshot and point), keeping the file.
  Status forget();

  struct Impl;

private:
  explicit HistoryStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Which snapshots retention keeps, given every snapshot of one root (any order) and now: all of
// the last 7 days, the newest of each day for 30 days, the newest of each week for a year.
// The ids to drop.
std::vector<std::int64_t> snapshots_to_drop(const std::vector<SnapshotInfo>& snapshots,
                                            std::int64_t now);

} // namespace cindral::core
