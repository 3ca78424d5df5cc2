// SQLite on Windows: the system's winsqlite3.dll, loaded from System32 on first use, with each
// function the store calls looked up by name. Missing on Windows before 10 and under Wine, where
// the history store then says why it cannot open.
#include "core/sqlite_api.hpp"

#include <windows.h>

namespace {

// The table of winsqlite3.dll's exports, each pointer typed from its declaration in
// sqlite_functions.hpp so that the wrappers below call it with no cast; every pointer starts null.
struct SqliteFunctions {
  decltype(&sqlite3_open_v2) open_v2 = nullptr;
  decltype(&sqlite3_close) close = nullptr;
  decltype(&sqlite3_busy_timeout) busy_timeout = nullptr;
  decltype(&sqlite3_exec) exec = nullptr;
  decltype(&sqlite3_errmsg) errmsg = nullptr;
  decltype(&sqlite3_extended_errcode) extended_errcode = nullptr;
  decltype(&sqlite3_errstr) errstr = nullptr;
  decltype(&sqlite3_prepare_v2) prepare_v2 = nullptr;
  decltype(&sqlite3_step) step = nullptr;
  decltype(&sqlite3_reset) reset = nullptr;
  decltype(&sqlite3_finalize) finalize = nullptr;
  decltype(&sqlite3_bind_int64) bind_int64 = nullptr;
  decltype(&sqlite3_bind_blob) bind_blob = nullptr;
  decltype(&sqlite3_bind_null) bind_null = nullptr;
  decltype(&sqlite3_column_int64) column_int64 = nullptr;
  decltype(&sqlite3_column_blob) column_blob = nullptr;
  decltype(&sqlite3_column_bytes) column_bytes = nullptr;
  decltype(&sqlite3_column_type) column_type = nullptr;
  decltype(&sqlite3_last_insert_rowid) last_insert_rowid = nullptr;
  // True only when every lookup succeeded; while false, some or all of the pointers above are
  // still null.
  bool loaded = false;
};

// Looks up one export by name and stores it in the pointer of its declared type; false, with the
// pointer left null, when the library does not export that name.
template <class F> bool sqlite_resolve(HMODULE library, const char* name, F& function) {
  // GetProcAddress answers a generic function pointer; the step through void (*)() keeps this a
  // conversion between function pointer types, so calling through F is right only if the export
  // has exactly the declared signature.
  function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
  return function != nullptr;
}

// LOAD_LIBRARY_SEARCH_SYSTEM32 limits the search to the system folder, so a winsqlite3.dll placed
// beside the program or in the current folder is never the one loaded.
SqliteFunctions sqlite_load_functions() {
  SqliteFunctions f;
  HMODULE library = LoadLibraryExW(L"winsqlite3.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // No library: the table comes back with loaded false and every pointer null.
  if (library == nullptr) {
    return f;
  }
  // The && chain stops at the first missing export: if sqlite3_errstr were absent, prepare_v2 and
  // every name after it would never be looked up and would stay null, and loaded would be false.
  f.loaded = sqlite_resolve(library, "sqlite3_open_v2", f.open_v2) &&
             sqlite_resolve(library, "sqlite3_close", f.close) &&
             sqlite_resolve(library, "sqlite3_busy_timeout", f.busy_timeout) &&
             sqlite_resolve(library, "sqlite3_exec", f.exec) &&
             sqlite_resolve(library, "sqlite3_errmsg", f.errmsg) &&
             sqlite_resolve(library, "sqlite3_extended_errcode", f.extended_errcode) &&
             sqlite_resolve(library, "sqlite3_errstr", f.errstr) &&
             sqlite_resolve(library, "sqlite3_prepare_v2", f.prepare_v2) &&
             sqlite_resolve(library, "sqlite3_step", f.step) &&
             sqlite_resolve(library, "sqlite3_reset", f.reset) &&
             sqlite_resolve(library, "sqlite3_finalize", f.finalize) &&
             sqlite_resolve(library, "sqlite3_bind_int64", f.bind_int64) &&
             sqlite_resolve(library, "sqlite3_bind_blob", f.bind_blob) &&
             sqlite_resolve(library, "sqlite3_bind_null", f.bind_null) &&
             sqlite_resolve(library, "sqlite3_column_int64", f.column_int64) &&
             sqlite_resolve(library, "sqlite3_column_blob", f.column_blob) &&
             sqlite_resolve(library, "sqlite3_column_bytes", f.column_bytes) &&
             sqlite_resolve(library, "sqlite3_column_type", f.column_type) &&
             sqlite_resolve(library, "sqlite3_last_insert_rowid", f.last_insert_rowid);
  // The library stays loaded for the life of the process: connections may outlive any caller.
  return f;
}

// Loaded once (a function-local static is initialised once, whatever the threads).
const SqliteFunctions& sqlite() {
  // The first call does the load and every later call gets the same table, a failed load included:
  // nothing retries it.
  static const SqliteFunctions functions = sqlite_load_functions();
  return functions;
}

} // namespace

namespace cindral::core {

// The first call of sqlite() may come from here, so this is where the library is loaded when the
// store checks for it first.
Status load_sqlite() {
  if (!sqlite().loaded) {
    return fail("History needs winsqlite3.dll, which this system lacks");
  }
  return Unit{};
}

} // namespace cindral::core

// The store calls these only after load_sqlite() succeeded.
extern "C" {

// Each wrapper gives the declared C name a body that fetches the table and forwards every argument
// and the result unchanged, so the store's code reads as it would against a linked SQLite.
int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
  return sqlite().open_v2(filename, db, flags, vfs);
}
int sqlite3_close(sqlite3* db) {
  return sqlite().close(db);
}
int sqlite3_busy_timeout(sqlite3* db, int ms) {
  return sqlite().busy_timeout(db, ms);
}
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**),
                 void* argument, char** errmsg) {
  return sqlite().exec(db, sql, callback, argument, errmsg);
}
const char* sqlite3_errmsg(sqlite3* db) {
  return sqlite().errmsg(db);
}
int sqlite3_extended_errcode(sqlite3* db) {
  return sqlite().extended_errcode(db);
}
// Takes only a result code, with no connection, so it can describe the failure of an open that
// produced no usable handle.
const char* sqlite3_errstr(int code) {
  return sqlite().errstr(code);
}
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement,
                       const char** tail) {
  return sqlite().prepare_v2(db, sql, bytes, statement, tail);
}
int sqlite3_step(sqlite3_stmt* statement) {
  return sqlite().step(statement);
}
int sqlite3_reset(sqlite3_stmt* statement) {
  return sqlite().reset(statement);
}
int sqlite3_finalize(sqlite3_stmt* statement) {
  return sqlite().finalize(statement);
}
int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value) {
  return sqlite().bind_int64(statement, index, value);
}
// The destructor is passed through as given, so SQLITE_TRANSIENT keeps its meaning to the library:
// the bound bytes are copied before this returns.
int sqlite3_bind_blob(sqlite3_stmt* statement, int index, const void* value, int bytes,
                      sqlite3_destructor_type destructor) {
  return sqlite().bind_blob(statement, index, value, bytes, destructor);
}
int sqlite3_bind_null(sqlite3_stmt* statement, int index) {
  return sqlite().bind_null(statement, index);
}
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column) {
  return sqlite().column_int64(statement, column);
}
const void* sqlite3_column_blob(sqlite3_stmt* statement, int column) {
  return sqlite().column_blob(statement, column);
}
int sqlite3_column_bytes(sqlite3_stmt* statement, int column) {
  return sqlite().column_bytes(statement, column);
}
int sqlite3_column_type(sqlite3_stmt* statement, int column) {
  return sqlite().column_type(statement, column);
}
// Answers for the connection given, so it reads the rowid of that connection's latest insert.
sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) {
  return sqlite().last_insert_rowid(db);
}
}
