// The history store's tables, and the steps that bring an older file forward to them.
#pragma once

#include "core/history_sql.hpp"

#include <optional>

namespace cindral::core {

// The schema this build writes, kept in PRAGMA user_version.
inline constexpr std::int64_t kHistorySchemaVersion = 1;

// What the file says before anything is written to it.
struct SchemaCheck {
  std::int64_t version = 0;
  bool foreign = false; // version 0 yet holding tables: some other program's database
};

std::optional<SchemaCheck> check_history_schema(SqlConnection& db);

// Applies each step after the file's version in one transaction (another process doing the
// same meanwhile is waited for, and its work seen). The failure, or nothing when done.
std::optional<SqlFailure> bring_history_schema_forward(SqlConnection& db);

} // namespace cindral::core
