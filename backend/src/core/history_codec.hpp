// How a snapshot's folders and large files are kept in the history store: as a list of
// (node, three values) sorted by node, written as the difference from another snapshot of the
// same root (or from nothing). One percent of churn changes few folders, and the values that
// change move by little, so a snapshot costs a few bytes per changed folder and none per
// unchanged one.
#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::core {

// One kept folder (apparent, disk, items) or large file (apparent, disk, modified), by the
// interned node of its name.
struct NodeValues {
  std::int64_t node = 0;
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::int64_t c = 0;
  bool operator==(const NodeValues&) const = default;
};

struct SnapshotEntries {
  std::vector<NodeValues> folders; // sorted by node, each node once
  std::vector<NodeValues> files;
};

// The bytes that turn `base` into `full`.
std::string encode_entries(const SnapshotEntries& base, const SnapshotEntries& full);

// `base` with `blob` applied; an error when the bytes are not such a difference.
Result<SnapshotEntries> apply_entries(const SnapshotEntries& base, std::string_view blob);

// Every node the bytes name (for finding names no snapshot uses any more).
Result<std::vector<std::int64_t>> nodes_of_entries(std::string_view blob);

} // namespace cindral::core
