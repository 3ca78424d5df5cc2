// SQLite's C interface for the history store. Linux links the system's libsqlite3; Windows has
// no import library for it in the cross build, so windows/sqlite_functions.hpp declares the few
// functions the store uses and windows/sqlite_library.cpp resolves them in the system's
// winsqlite3.dll at run time. Portable code calls the same sqlite3_* names on both.
#pragma once

#include "core/result.hpp"

#ifdef _WIN32
#include "core/windows/sqlite_functions.hpp"
#else
#include <sqlite3.h>
#endif

namespace cindral::core {

// Whether SQLite can be used in this process: always on Linux; on Windows once winsqlite3.dll
// was found with every function the store calls ("History needs winsqlite3.dll, which this
// system lacks" otherwise). Safe to call from any thread, any number of times.
Status load_sqlite();

} // namespace cindral::core
