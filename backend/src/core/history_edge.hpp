// The history store's few file operations that differ between systems: the private folder and
// file it lives in, and setting a file aside under a new name.
#pragma once

#include "core/result.hpp"

#include <string>

namespace cindral::core {

// Makes each missing folder of `folder`, private to the user (POSIX mode 0700); the last one is
// narrowed to that when it is the user's own and wider. Windows: the per-user folder's own
// permissions stand.
Status make_history_folder(const std::string& folder);

// Creates `file` empty and private to the user (POSIX 0600) when it is missing, so the database
// and the journals SQLite makes beside it (which take its mode) are never readable by others;
// an existing file of the user's is narrowed to 0600. A link at the name is refused.
Status make_history_file(const std::string& file);

enum class HistoryMove { Moved, NoSource, NameTaken };

// Renames `from` to `to`, never replacing anything at `to`.
Result<HistoryMove> move_history_file(const std::string& from, const std::string& to);

} // namespace cindral::core
