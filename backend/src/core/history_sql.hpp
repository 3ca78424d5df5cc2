// A thin owner of a SQLite connection and its statements, for the history store: errors come
// back as values carrying SQLite's code, so the store can tell a damaged file from a busy one.
#pragma once

#include "core/result.hpp"
#include "core/sqlite_api.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cindral::core {

// SQLite's extended result code of a failure, with its text.
struct SqlFailure {
  int code = 0;
  std::string text;
  // The file is not a database, or its pages do not hold together.
  bool damaged() const;
};

class SqlStatement {
public:
  SqlStatement() = default;
  SqlStatement(SqlStatement&& other) noexcept;
  SqlStatement& operator=(SqlStatement&& other) noexcept;
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;
  ~SqlStatement();

  // Parameters count from 1, as in SQL.
  SqlStatement& bind(int index, std::int64_t value);
  SqlStatement& bind_blob(int index, std::string_view bytes);
  SqlStatement& bind_null(int index);

  // True for a row, false when done; the failure otherwise (see SqlConnection::failure).
  bool step();
  // Ready to run again, with new parameters.
  void reset();

  std::int64_t integer(int column) const; // columns count from 0
  std::optional<std::int64_t> maybe_integer(int column) const;
  std::string_view blob(int column) const;

  // The code of the last step's failure, SQLITE_OK when none.
  int failed() const { return failed_; }

private:
  friend class SqlConnection;
  explicit SqlStatement(sqlite3_stmt* statement) : statement_(statement) {}
  sqlite3_stmt* statement_ = nullptr;
  int failed_ = SQLITE_OK;
};

class SqlConnection {
public:
  SqlConnection() = default;
  SqlConnection(SqlConnection&& other) noexcept;
  SqlConnection& operator=(SqlConnection&& other) noexcept;
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;
  ~SqlConnection();

  // Opens an existing file for reading and writing; links are refused.
  static Result<SqlConnection> open(const std::string& file, SqlFailure& failure);

  // How long a statement waits for another connection's write to end before failing busy.
  void set_busy_timeout(int milliseconds);
  // Runs statements that return nothing worth reading.
  bool exec(const char* sql);
  std::optional<SqlStatement> prepare(const char* sql);
  std::int64_t last_insert_id() const;

  // What the last failed call on this connection (or its statements) said.
  SqlFailure failure() const;

private:
  explicit SqlConnection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

} // namespace cindral::core
