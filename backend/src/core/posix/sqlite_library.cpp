// SQLite on Linux: the system's libsqlite3, linked in; nothing to load.
#include "core/sqlite_api.hpp"

namespace cindral::core {

Status load_sqlite() {
  return Unit{};
}

} // namespace cindral::core
