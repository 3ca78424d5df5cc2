// Opening the history file: the private folder and file, the checks before anything is written,
// WAL and the schema brought forward; a damaged or newer file set aside under a new name.
#pragma once

#include "core/history_sql.hpp"
#include "core/result.hpp"

#include <string>

namespace cindral::core {

inline Error history_failed(const SqlFailure& failure) {
  return fail("The history store failed: " + failure.text);
}

struct HistoryConnection {
  SqlConnection db;
  std::string notice; // "" unless a file was set aside
};

Result<HistoryConnection> open_history_connection(const std::string& file);

} // namespace cindral::core
