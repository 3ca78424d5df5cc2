// The start-up scan run from a terminal: every stage in the window's order, then a short report.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace cindral::cli {

struct StageFailure {
  std::string stage;  // "Old downloads"
  std::string reason; // "no Downloads folder"
};

struct ScanOutcome {
  std::size_t succeeded = 0;
  std::vector<StageFailure> failed;
};

// Prints one block per stage and, after them, the stages that failed and why. A failed stage
// does not stop the scan: the later stages still run and report.
ScanOutcome print_scan_report(std::ostream& out);

} // namespace cindral::cli
