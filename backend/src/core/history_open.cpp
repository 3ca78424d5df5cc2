// Opening the history file. Nothing is written to a file before it passed its checks (its
// schema, then its pages), so a file set aside is exactly the file that was found.
#include "core/history_open.hpp"

#include "core/history_edge.hpp"
#include "core/history_schema.hpp"
#include "core/path_text.hpp"
#include "core/sqlite_api.hpp"
#include "core/timestamp.hpp"

#include <chrono>
#include <optional>
#include <utility>

namespace cindral::core {
namespace {

constexpr int kHistoryBusyMilliseconds = 15000;
constexpr int kSetAsideAttempts = 100;

// Why a file cannot be used as it is, or nothing when it can.
struct HistoryRefusal {
  bool newer = false;
  std::string reason;
};

// An open connection, or why the file must be set aside, or an error to give up with.
struct HistoryOpening {
  std::optional<SqlConnection> db;
  std::optional<HistoryRefusal> refusal;
  std::optional<Error> error;
};

HistoryOpening history_refused(const SqlFailure& failure) {
  HistoryOpening out;
  if (failure.damaged()) {
    out.refusal = HistoryRefusal{false, failure.text};
  } else {
    out.error = history_failed(failure);
  }
  return out;
}

// Opens the file and checks it before writing anything: its schema, then its pages.
HistoryOpening open_history_file(const std::string& file) {
  SqlFailure failure;
  auto opened = SqlConnection::open(file, failure);
  if (!opened) {
    return history_refused(failure);
  }
  SqlConnection db = std::move(opened).value();
  db.set_busy_timeout(kHistoryBusyMilliseconds);
  const auto schema = check_history_schema(db);
  if (!schema) {
    return history_refused(db.failure());
  }
  HistoryOpening out;
  if (schema->foreign) {
    out.refusal = HistoryRefusal{false, "it is another program's database"};
    return out;
  }
  if (schema->version > kHistorySchemaVersion) {
    out.refusal = HistoryRefusal{true, "schema " + std::to_string(schema->version)};
    return out;
  }
  auto check = db.prepare("PRAGMA quick_check");
  if (!check) {
    return history_refused(db.failure());
  }
  if (check->step()) {
    const std::string_view verdict = check->blob(0);
    if (verdict != "ok") {
      out.refusal = HistoryRefusal{false, std::string(verdict)};
      return out;
    }
  } else if (check->failed() != SQLITE_OK) {
    return history_refused(db.failure());
  }
  check.reset();
  // Freed pages go back to the system after each cleanup, as the size cap is the file's. It
  // takes effect only before the file's first page is written, so it comes before the journal.
  if (schema->version == 0 && !db.exec("PRAGMA auto_vacuum = INCREMENTAL")) {
    return history_refused(db.failure());
  }
  auto mode = db.prepare("PRAGMA journal_mode = WAL");
  if (!mode || !mode->step() || mode->blob(0) != "wal") {
    return history_refused(db.failure());
  }
  mode.reset();
  // A checkpoint cuts the write-ahead log back to this size rather than leaving it at its peak.
  // With the log, NORMAL syncs at checkpoints only: a killed process loses nothing committed, a
  // power cut at most the last snapshots, and the file stays whole either way.
  if (!db.exec("PRAGMA journal_size_limit = 4194304; PRAGMA synchronous = NORMAL")) {
    return history_refused(db.failure());
  }
  if (const auto forward = bring_history_schema_forward(db)) {
    return history_refused(*forward);
  }
  out.db = std::move(db);
  return out;
}

// "20261217-210401": a time for a file name on any system.
std::string set_aside_stamp() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string text =
      timestamp_text({std::chrono::duration_cast<std::chrono::seconds>(now).count(), 0});
  std::string stamp;
  for (const char c : text) {
    if (c == 'T') {
      stamp.push_back('-');
    } else if (c != '-' && c != ':') {
      stamp.push_back(c);
    }
  }
  return stamp;
}

// Renames the file (and the journals beside it, which belong to it) to a name not in use: the
// new name; "" when the file was gone already (another process set it aside first).
Result<std::string> set_history_aside(const std::string& file, bool newer) {
  const std::string stem = file + (newer ? ".newer-" : ".damaged-") + set_aside_stamp();
  for (int attempt = 0; attempt < kSetAsideAttempts; ++attempt) {
    const std::string name = attempt == 0 ? stem : stem + "-" + std::to_string(attempt + 1);
    auto moved = move_history_file(file, name);
    if (!moved) {
      return moved.error();
    }
    if (moved.value() == HistoryMove::NameTaken) {
      continue;
    }
    if (moved.value() == HistoryMove::NoSource) {
      return std::string();
    }
    for (const char* journal : {"-wal", "-shm"}) {
      (void)move_history_file(file + journal, name + journal);
    }
    return name;
  }
  return fail("Cannot find a free name to set " + file + " aside");
}

std::string set_aside_notice(const HistoryRefusal& refusal, const std::string& name) {
  const std::string what =
      refusal.newer ? "The history of scans was written by a newer version of Cindral (" +
                          refusal.reason + ")"
                    : "The history of scans was damaged (" + refusal.reason + ")";
  return what + "; it was set aside as " + name + " and a new history was begun";
}

} // namespace

Result<HistoryConnection> open_history_connection(const std::string& file) {
  if (auto loaded = load_sqlite(); !loaded) {
    return loaded.error();
  }
  const std::string_view name = last_component(file);
  if (file.empty() || name.empty() || name.size() == file.size()) {
    return fail("There is no folder to keep the history in");
  }
  const std::string folder(
      without_trailing_separators(std::string_view(file).substr(0, file.size() - name.size())));
  if (auto made = make_history_folder(folder); !made) {
    return made.error();
  }
  std::string notice;
  // At most twice: a file set aside is followed by a fresh one, which must then open.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (auto made = make_history_file(file); !made) {
      return made.error();
    }
    HistoryOpening opening = open_history_file(file);
    if (opening.error) {
      return *opening.error;
    }
    if (opening.db) {
      return HistoryConnection{std::move(*opening.db), std::move(notice)};
    }
    // Refused: its connection is closed already, so the file can be renamed.
    const HistoryRefusal refusal = *opening.refusal;
    auto aside = set_history_aside(file, refusal.newer);
    if (!aside) {
      return fail("The history of scans cannot be used (" + refusal.reason +
                  ") and could not be set aside: " + aside.error().text);
    }
    if (!aside.value().empty()) {
      notice = set_aside_notice(refusal, aside.value());
    }
  }
  return fail("The history of scans cannot be begun at " + file);
}

} // namespace cindral::core
