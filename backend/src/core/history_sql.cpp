// The SQLite connection and statements of the history store.
#include "core/history_sql.hpp"

#include <utility>

namespace cindral::core {

// An extended result code keeps its primary code in the low 8 bits, so masking with 0xFF makes
// every subtype of corruption count here too.
bool SqlFailure::damaged() const {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The source is left holding nullptr, so its destructor's sqlite3_finalize does nothing and the
// statement is finalised only once.
SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), failed_(other.failed_) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
  if (this != &other) {
    // Finalises the statement already held before taking over the other's, so it is not leaked.
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
    failed_ = other.failed_;
  }
  return *this;
}

SqlStatement::~SqlStatement() {
  sqlite3_finalize(statement_);
}

SqlStatement& SqlStatement::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}

SqlStatement& SqlStatement::bind_blob(int index, std::string_view bytes) {
  // An empty blob is still a blob (a NULL pointer would bind NULL).
  static constexpr char kNoBytes = 0;
  sqlite3_bind_blob(statement_, index, bytes.empty() ? &kNoBytes : bytes.data(),
                    static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

SqlStatement& SqlStatement::bind_null(int index) {
  sqlite3_bind_null(statement_, index);
  return *this;
}

bool SqlStatement::step() {
  const int code = sqlite3_step(statement_);
  // SQLITE_ROW and SQLITE_DONE both count as success, so after step() returns false a caller
  // checks failed() to tell "no more rows" from an error.
  failed_ = code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
  return code == SQLITE_ROW;
}

// sqlite3_reset keeps the bound parameters, so a caller rebinds only the ones that change before
// stepping again.
void SqlStatement::reset() {
  sqlite3_reset(statement_);
  failed_ = SQLITE_OK;
}

std::int64_t SqlStatement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

// sqlite3_column_int64 reads NULL as 0, so the column type is checked first to keep a NULL apart
// from a stored 0.
std::optional<std::int64_t> SqlStatement::maybe_integer(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) {
    return std::nullopt;
  }
  return integer(column);
}

// The view points into SQLite's own buffer and lasts only until the next step, reset or finalise,
// so callers copy it into a std::string when they keep it.
std::string_view SqlStatement::blob(int column) const {
  const void* bytes = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (bytes == nullptr || size <= 0) {
    return {};
  }
  return {static_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

SqlConnection::SqlConnection(SqlConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqlConnection& SqlConnection::operator=(SqlConnection&& other) noexcept {
  if (this != &other) {
    sqlite3_close(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

SqlConnection::~SqlConnection() {
  // Every statement is finalised by its owner first; the store keeps none beyond a call.
  sqlite3_close(db_);
}

// Without SQLITE_OPEN_CREATE a missing file fails to open. A handle SQLite returns on failure is
// still owned by `connection`, so it is closed, and its message is more precise than
// sqlite3_errstr's.
Result<SqlConnection> SqlConnection::open(const std::string& file, SqlFailure& failure) {
  sqlite3* db = nullptr;
  const int code =
      sqlite3_open_v2(file.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  SqlConnection connection(db);
  if (code != SQLITE_OK) {
    failure = db != nullptr ? connection.failure() : SqlFailure{code, sqlite3_errstr(code)};
    return fail(failure.text);
  }
  return connection;
}

void SqlConnection::set_busy_timeout(int milliseconds) {
  sqlite3_busy_timeout(db_, milliseconds);
}

bool SqlConnection::exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<SqlStatement> SqlConnection::prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return std::nullopt;
  }
  return SqlStatement(statement);
}

std::int64_t SqlConnection::last_insert_id() const {
  return sqlite3_last_insert_rowid(db_);
}

// The extended code, not the primary one, is kept so that damaged() can mask it down itself.
SqlFailure SqlConnection::failure() const {
  return {sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)};
}

} // namespace cindral::core
