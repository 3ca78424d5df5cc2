// The history store's schema. Names of folders and files are interned once as (parent, name)
// nodes, shared by every snapshot of every root; a snapshot row holds its totals and its folders'
// and large files' values as the difference from an earlier snapshot of its root (`base`; see
// history_codec.hpp). Version 2 will add the activity log; each version is one step here.
#include "core/history_schema.hpp"

#include <string>

namespace cindral::core {
namespace {

struct SchemaStep {
  std::int64_t version; // the version the file has after this step
  const char* sql;
};

constexpr SchemaStep kHistorySchemaSteps[] = {
    {1, R"sql(
CREATE TABLE nodes(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,   -- 0 for a root, whose name is its whole path
  name BLOB NOT NULL);       -- exact bytes: names need not be UTF-8
CREATE UNIQUE INDEX nodes_by_parent ON nodes(parent, name);
CREATE TABLE snapshots(
  id INTEGER PRIMARY KEY AUTOINCREMENT,  -- never reused: the CLI names snapshots by id
  root BLOB NOT NULL,
  node INTEGER NOT NULL,
  device INTEGER NOT NULL,
  time INTEGER NOT NULL,
  apparent INTEGER NOT NULL,
  disk INTEGER NOT NULL,
  entries INTEGER NOT NULL,
  folder_bytes INTEGER NOT NULL,
  folder_depth INTEGER NOT NULL,
  file_bytes INTEGER NOT NULL,
  thresholded INTEGER NOT NULL,
  base INTEGER,              -- the snapshot `sizes` is a difference from; NULL: from nothing
  sizes BLOB NOT NULL);
CREATE INDEX snapshots_by_root ON snapshots(root, id);
CREATE INDEX snapshots_by_base ON snapshots(base);
CREATE TABLE drive_points(
  drive BLOB NOT NULL,
  time INTEGER NOT NULL,
  free INTEGER NOT NULL,
  total INTEGER NOT NULL,
  PRIMARY KEY(drive, time)) WITHOUT ROWID;
)sql"},
};

std::optional<std::int64_t> schema_single_integer(SqlConnection& db, const char* sql) {
  auto statement = db.prepare(sql);
  if (!statement || !statement->step()) {
    return std::nullopt;
  }
  return statement->integer(0);
}

} // namespace

std::optional<SchemaCheck> check_history_schema(SqlConnection& db) {
  const auto version = schema_single_integer(db, "PRAGMA user_version");
  const auto tables = schema_single_integer(db, "SELECT count(*) FROM sqlite_master");
  if (!version || !tables) {
    return std::nullopt;
  }
  return SchemaCheck{*version, *version == 0 && *tables > 0};
}

std::optional<SqlFailure> bring_history_schema_forward(SqlConnection& db) {
  auto version = schema_single_integer(db, "PRAGMA user_version");
  if (!version) {
    return db.failure();
  }
  if (*version >= kHistorySchemaVersion) {
    return std::nullopt;
  }
  if (!db.exec("BEGIN IMMEDIATE")) {
    return db.failure();
  }
  // Read again inside the transaction: another process may have brought it forward meanwhile.
  version = schema_single_integer(db, "PRAGMA user_version");
  bool done = version.has_value();
  for (const SchemaStep& step : kHistorySchemaSteps) {
    if (!done || step.version <= *version) {
      continue;
    }
    const std::string set_version = "PRAGMA user_version = " + std::to_string(step.version);
    done = db.exec(step.sql) && db.exec(set_version.c_str());
  }
  if (!done || !db.exec("COMMIT")) {
    const SqlFailure failure = db.failure();
    db.exec("ROLLBACK");
    return failure;
  }
  return std::nullopt;
}

} // namespace cindral::core
