// The start-up scan run from a terminal: every stage in the window's order, then a short report.
#pragma once

#include <ostream>

namespace cindral::cli {

// Prints one block per stage; true when every built stage succeeded.
bool print_scan_report(std::ostream& out);

} // namespace cindral::cli
