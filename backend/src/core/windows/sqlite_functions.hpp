// The part of SQLite's public C interface the history store uses, declared from its
// documentation (https://sqlite.org/c3ref/intro.html) for the Windows build, which has no SQLite
// headers: winsqlite3.dll, part of Windows 10 and later, exports these functions. The bodies in
// sqlite_library.cpp call the ones load_sqlite() resolved.
#pragma once

#include <cstdint>

extern "C" {

struct sqlite3;
struct sqlite3_stmt;
using sqlite3_int64 = std::int64_t;
using sqlite3_destructor_type = void (*)(void*);

#define SQLITE_OK 0
#define SQLITE_ERROR 1
#define SQLITE_BUSY 5
#define SQLITE_LOCKED 6
#define SQLITE_IOERR 10
#define SQLITE_CORRUPT 11
#define SQLITE_CANTOPEN 14
#define SQLITE_NOTADB 26
#define SQLITE_ROW 100
#define SQLITE_DONE 101

#define SQLITE_OPEN_READWRITE 0x00000002
#define SQLITE_OPEN_CREATE 0x00000004
#define SQLITE_OPEN_NOMUTEX 0x00008000
#define SQLITE_OPEN_NOFOLLOW 0x01000000

#define SQLITE_INTEGER 1
#define SQLITE_BLOB 4
#define SQLITE_NULL 5

// The value SQLite reads as "copy the bound bytes now".
#define SQLITE_TRANSIENT (reinterpret_cast<sqlite3_destructor_type>(-1))

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs);
int sqlite3_close(sqlite3* db);
int sqlite3_busy_timeout(sqlite3* db, int ms);
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**),
                 void* argument, char** errmsg);
const char* sqlite3_errmsg(sqlite3* db);
int sqlite3_extended_errcode(sqlite3* db);
const char* sqlite3_errstr(int code);
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement,
                       const char** tail);
int sqlite3_step(sqlite3_stmt* statement);
int sqlite3_reset(sqlite3_stmt* statement);
int sqlite3_finalize(sqlite3_stmt* statement);
int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value);
int sqlite3_bind_blob(sqlite3_stmt* statement, int index, const void* value, int bytes,
                      sqlite3_destructor_type destructor);
int sqlite3_bind_null(sqlite3_stmt* statement, int index);
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column);
const void* sqlite3_column_blob(sqlite3_stmt* statement, int column);
int sqlite3_column_bytes(sqlite3_stmt* statement, int column);
int sqlite3_column_type(sqlite3_stmt* statement, int column);
sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db);
}
