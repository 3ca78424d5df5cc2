// The history store: opening (and setting aside what cannot be opened), recording and reading
// snapshots, retention, drive points. Every write is one transaction begun IMMEDIATE, so two
// processes recording at once take turns through the busy timeout instead of failing, and a
// process killed in the middle leaves the file as it was before.
#include "core/history_store.hpp"

#include "core/history_codec.hpp"
#include "core/history_edge.hpp"
#include "core/history_schema.hpp"
#include "core/history_sql.hpp"
#include "core/path_text.hpp"
#include "core/timestamp.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace cindral::core {

namespace {

constexpr int kHistoryBusyMilliseconds = 15000;
// A snapshot is kept as a difference from the one before it for at most this many links, so
// reading one applies a bounded number of differences.
constexpr int kHistoryMaxChain = 16;
constexpr std::int64_t kDrivePointDays = 400;
constexpr int kSetAsideAttempts = 100;

Error history_failed(const SqlFailure& failure) {
  return fail("The history store failed: " + failure.text);
}

std::int64_t history_stored(std::uint64_t value) {
  return static_cast<std::int64_t>(value);
}

std::uint64_t history_count(std::int64_t value) {
  return static_cast<std::uint64_t>(value);
}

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

struct HistoryStore::Impl {
  SqlConnection db;
  std::string notice;
  std::uint64_t max_bytes = kHistoryMaxBytes;

  Error failed() const { return history_failed(db.failure()); }

  // Runs `body` in one write transaction: committed when it succeeds, rolled back otherwise.
  template <class T, class Body> Result<T> write(Body body) {
    if (!db.exec("BEGIN IMMEDIATE")) {
      return failed();
    }
    Result<T> out = body();
    if (!out.ok() || !db.exec("COMMIT")) {
      const Error error = out.ok() ? failed() : out.error();
      db.exec("ROLLBACK");
      return error;
    }
    return out;
  }

  Result<std::int64_t> intern(std::int64_t parent, std::string_view name);
  Result<SnapshotEntries> intern_tree(const SizeTree& tree, std::int64_t root_node);
  Result<SnapshotEntries> entries_of(std::int64_t id);
  Result<std::int64_t> insert_snapshot(const SizeTree& tree);
  Result<Unit> drop_snapshot(std::int64_t id);
  Result<Unit> forget_unused_nodes();
  Result<std::uint64_t> used_bytes();
  Result<Unit> apply_retention(const SizeTree& tree, std::int64_t kept);
  Result<std::string> node_path(std::int64_t node, std::int64_t root_node,
                                std::unordered_map<std::int64_t, std::string>& known);
};

Result<std::int64_t> HistoryStore::Impl::intern(std::int64_t parent, std::string_view name) {
  auto find = db.prepare("SELECT id FROM nodes WHERE parent = ? AND name = ?");
  if (!find) {
    return failed();
  }
  find->bind(1, parent).bind_blob(2, name);
  if (find->step()) {
    return find->integer(0);
  }
  if (find->failed() != SQLITE_OK) {
    return failed();
  }
  auto insert = db.prepare("INSERT INTO nodes(parent, name) VALUES(?, ?)");
  if (!insert) {
    return failed();
  }
  insert->bind(1, parent).bind_blob(2, name);
  insert->step();
  if (insert->failed() != SQLITE_OK) {
    return failed();
  }
  return db.last_insert_id();
}

Result<SnapshotEntries> HistoryStore::Impl::intern_tree(const SizeTree& tree,
                                                        std::int64_t root_node) {
  SnapshotEntries entries;
  std::vector<std::int64_t> row_nodes(tree.folders.size(), 0);
  for (std::size_t row = 0; row < tree.folders.size(); ++row) {
    const SizeFolder& folder = tree.folders[row];
    if (row == 0) {
      row_nodes[0] = root_node;
    } else if (folder.parent >= row) {
      return fail("A size tree lists a folder before its parent");
    } else {
      auto node = intern(row_nodes[folder.parent], folder.name);
      if (!node) {
        return node.error();
      }
      row_nodes[row] = node.value();
    }
    entries.folders.push_back({row_nodes[row], history_stored(folder.apparent),
                               history_stored(folder.disk), history_stored(folder.items)});
  }
  for (const SizeFile& file : tree.large_files) {
    std::int64_t node = root_node;
    for (std::size_t start = 0; start <= file.path.size();) {
      const std::size_t cut = std::min(file.path.find('/', start), file.path.size());
      if (cut > start) {
        auto next = intern(node, std::string_view(file.path).substr(start, cut - start));
        if (!next) {
          return next.error();
        }
        node = next.value();
      }
      start = cut + 1;
    }
    entries.files.push_back(
        {node, history_stored(file.apparent), history_stored(file.disk), file.modified});
  }
  // Sorted by node, each once (a name met twice keeps its first values).
  for (auto* list : {&entries.folders, &entries.files}) {
    std::stable_sort(list->begin(), list->end(),
                     [](const NodeValues& a, const NodeValues& b) { return a.node < b.node; });
    list->erase(
        std::unique(list->begin(), list->end(),
                    [](const NodeValues& a, const NodeValues& b) { return a.node == b.node; }),
        list->end());
  }
  return entries;
}

Result<SnapshotEntries> HistoryStore::Impl::entries_of(std::int64_t id) {
  auto read = db.prepare("SELECT base, sizes FROM snapshots WHERE id = ?");
  if (!read) {
    return failed();
  }
  std::vector<std::string> chain; // this one first, then the ones it stands on
  for (std::optional<std::int64_t> at = id; at;) {
    read->reset();
    read->bind(1, *at);
    if (!read->step()) {
      return read->failed() != SQLITE_OK ? failed()
                                         : fail("The history store is damaged: snapshot " +
                                                std::to_string(*at) + " is missing");
    }
    chain.emplace_back(read->blob(1));
    at = read->maybe_integer(0);
    if (chain.size() > 100000) {
      return fail("The history store is damaged: its snapshots refer to each other in a loop");
    }
  }
  std::reverse(chain.begin(), chain.end()); // from the one stored whole
  SnapshotEntries entries;
  for (const std::string& blob : chain) {
    auto next = apply_entries(entries, blob);
    if (!next) {
      return fail("The history store is damaged: " + next.error().text);
    }
    entries = std::move(next).value();
  }
  return entries;
}

Result<std::int64_t> HistoryStore::Impl::insert_snapshot(const SizeTree& tree) {
  auto root_node = intern(0, tree.root);
  if (!root_node) {
    return root_node.error();
  }
  auto entries = intern_tree(tree, root_node.value());
  if (!entries) {
    return entries.error();
  }
  // The root's newest snapshot, and how many differences it already stands on.
  std::optional<std::int64_t> base;
  auto newest = db.prepare("SELECT id FROM snapshots WHERE root = ? ORDER BY id DESC LIMIT 1");
  auto base_of = db.prepare("SELECT base FROM snapshots WHERE id = ?");
  if (!newest || !base_of) {
    return failed();
  }
  newest->bind_blob(1, tree.root);
  if (newest->step()) {
    base = newest->integer(0);
    int chain = 0;
    for (std::optional<std::int64_t> at = base; at && chain <= kHistoryMaxChain; ++chain) {
      base_of->reset();
      base_of->bind(1, *at);
      at = base_of->step() ? base_of->maybe_integer(0) : std::nullopt;
    }
    if (chain > kHistoryMaxChain) {
      base.reset();
    }
  }
  newest->reset();
  std::string sizes = encode_entries({}, entries.value());
  if (base) {
    auto base_entries = entries_of(*base);
    if (!base_entries) {
      return base_entries.error();
    }
    std::string difference = encode_entries(base_entries.value(), entries.value());
    if (difference.size() < sizes.size()) {
      sizes = std::move(difference);
    } else {
      base.reset();
    }
  }
  auto insert = db.prepare(
      "INSERT INTO snapshots(root, node, device, time, apparent, disk, entries, folder_bytes, "
      "folder_depth, file_bytes, thresholded, base, sizes) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (!insert) {
    return failed();
  }
  insert->bind_blob(1, tree.root)
      .bind(2, root_node.value())
      .bind(3, history_stored(tree.device))
      .bind(4, tree.time)
      .bind(5, history_stored(tree.apparent))
      .bind(6, history_stored(tree.disk))
      .bind(7, history_stored(tree.entries))
      .bind(8, history_stored(tree.limits.folder_bytes))
      .bind(9, tree.limits.folder_depth)
      .bind(10, history_stored(tree.limits.file_bytes))
      .bind(11, tree.thresholded ? 1 : 0);
  if (base) {
    insert->bind(12, *base);
  } else {
    insert->bind_null(12);
  }
  insert->bind_blob(13, sizes);
  insert->step();
  if (insert->failed() != SQLITE_OK) {
    return failed();
  }
  return db.last_insert_id();
}

// Drops one snapshot; those written as a difference from it are rewritten as a difference from
// its own base (or from nothing), so each still reads back the same.
Result<Unit> HistoryStore::Impl::drop_snapshot(std::int64_t id) {
  auto own = db.prepare("SELECT base FROM snapshots WHERE id = ?");
  auto dependents = db.prepare("SELECT id FROM snapshots WHERE base = ?");
  auto rewrite = db.prepare("UPDATE snapshots SET base = ?, sizes = ? WHERE id = ?");
  auto remove = db.prepare("DELETE FROM snapshots WHERE id = ?");
  if (!own || !dependents || !rewrite || !remove) {
    return failed();
  }
  own->bind(1, id);
  if (!own->step()) {
    return own->failed() != SQLITE_OK ? Result<Unit>(failed()) : Result<Unit>(Unit{});
  }
  const std::optional<std::int64_t> base = own->maybe_integer(0);
  own->reset();
  dependents->bind(1, id);
  std::vector<std::int64_t> children;
  while (dependents->step()) {
    children.push_back(dependents->integer(0));
  }
  if (dependents->failed() != SQLITE_OK) {
    return failed();
  }
  if (!children.empty()) {
    SnapshotEntries base_entries;
    if (base) {
      auto read = entries_of(*base);
      if (!read) {
        return read.error();
      }
      base_entries = std::move(read).value();
    }
    for (const std::int64_t child : children) {
      auto entries = entries_of(child);
      if (!entries) {
        return entries.error();
      }
      rewrite->reset();
      if (base) {
        rewrite->bind(1, *base);
      } else {
        rewrite->bind_null(1);
      }
      rewrite->bind_blob(2, encode_entries(base_entries, entries.value())).bind(3, child);
      rewrite->step();
      if (rewrite->failed() != SQLITE_OK) {
        return failed();
      }
    }
  }
  remove->bind(1, id);
  remove->step();
  if (remove->failed() != SQLITE_OK) {
    return failed();
  }
  return Unit{};
}

// Deletes the names no snapshot refers to any more (with their ancestors kept for those that
// are referred to).
Result<Unit> HistoryStore::Impl::forget_unused_nodes() {
  std::unordered_set<std::int64_t> used;
  auto snapshots = db.prepare("SELECT node, sizes FROM snapshots");
  if (!snapshots) {
    return failed();
  }
  while (snapshots->step()) {
    used.insert(snapshots->integer(0));
    auto nodes = nodes_of_entries(snapshots->blob(1));
    if (!nodes) {
      return fail("The history store is damaged: " + nodes.error().text);
    }
    used.insert(nodes.value().begin(), nodes.value().end());
  }
  if (snapshots->failed() != SQLITE_OK) {
    return failed();
  }
  std::unordered_map<std::int64_t, std::int64_t> parents;
  auto nodes = db.prepare("SELECT id, parent FROM nodes");
  if (!nodes) {
    return failed();
  }
  while (nodes->step()) {
    parents.emplace(nodes->integer(0), nodes->integer(1));
  }
  if (nodes->failed() != SQLITE_OK) {
    return failed();
  }
  std::unordered_set<std::int64_t> live;
  for (const std::int64_t node : used) {
    for (std::int64_t at = node; at != 0 && live.insert(at).second;) {
      const auto parent = parents.find(at);
      at = parent == parents.end() ? 0 : parent->second;
    }
  }
  auto remove = db.prepare("DELETE FROM nodes WHERE id = ?");
  if (!remove) {
    return failed();
  }
  for (const auto& [node, parent] : parents) {
    if (live.count(node) == 0) {
      remove->reset();
      remove->bind(1, node);
      remove->step();
      if (remove->failed() != SQLITE_OK) {
        return failed();
      }
    }
  }
  return Unit{};
}

// The bytes of the file that hold data (free pages are handed back after each cleanup).
Result<std::uint64_t> HistoryStore::Impl::used_bytes() {
  std::int64_t figures[3] = {};
  const char* pragmas[3] = {"PRAGMA page_count", "PRAGMA freelist_count", "PRAGMA page_size"};
  for (int i = 0; i < 3; ++i) {
    auto read = db.prepare(pragmas[i]);
    if (!read || !read->step()) {
      return failed();
    }
    figures[i] = read->integer(0);
  }
  return history_count(std::max<std::int64_t>(0, figures[0] - figures[1]) * figures[2]);
}

Result<Unit> HistoryStore::Impl::apply_retention(const SizeTree& tree, std::int64_t kept) {
  auto of_root = db.prepare("SELECT id, time FROM snapshots WHERE root = ?");
  auto oldest = db.prepare("SELECT id FROM snapshots WHERE id != ? ORDER BY time, id LIMIT 1");
  if (!of_root || !oldest) {
    return failed();
  }
  of_root->bind_blob(1, tree.root);
  std::vector<SnapshotInfo> snapshots;
  while (of_root->step()) {
    SnapshotInfo info;
    info.id = of_root->integer(0);
    info.time = of_root->integer(1);
    snapshots.push_back(info);
  }
  if (of_root->failed() != SQLITE_OK) {
    return failed();
  }
  bool dropped = false;
  for (const std::int64_t id : snapshots_to_drop(snapshots, tree.time)) {
    if (id == kept) {
      continue;
    }
    if (auto done = drop_snapshot(id); !done) {
      return done;
    }
    dropped = true;
  }
  if (dropped) {
    if (auto done = forget_unused_nodes(); !done) {
      return done;
    }
  }
  // The cap: the oldest snapshots of any root go first, never the one just recorded.
  for (;;) {
    auto used = used_bytes();
    if (!used) {
      return used.error();
    }
    if (used.value() <= max_bytes) {
      break;
    }
    oldest->reset();
    oldest->bind(1, kept);
    if (!oldest->step()) {
      break;
    }
    const std::int64_t dropping = oldest->integer(0);
    oldest->reset(); // not left reading the table it changes
    if (auto done = drop_snapshot(dropping); !done) {
      return done;
    }
    // Names only the dropped snapshot used are part of what must go.
    if (auto done = forget_unused_nodes(); !done) {
      return done;
    }
  }
  return Unit{};
}

Result<std::string>
HistoryStore::Impl::node_path(std::int64_t node, std::int64_t root_node,
                              std::unordered_map<std::int64_t, std::string>& known) {
  auto read = db.prepare("SELECT parent, name FROM nodes WHERE id = ?");
  if (!read) {
    return failed();
  }
  std::vector<std::pair<std::int64_t, std::string>> climbed; // below the nearest known node
  std::int64_t at = node;
  while (at != root_node && known.count(at) == 0) {
    read->reset();
    read->bind(1, at);
    if (!read->step()) {
      return fail("The history store is damaged: a name of a snapshot is missing");
    }
    climbed.emplace_back(at, std::string(read->blob(1)));
    at = read->integer(0);
    if (at == 0) {
      return fail("The history store is damaged: a name lies outside its snapshot's root");
    }
  }
  std::string path = at == root_node ? "" : known[at];
  std::reverse(climbed.begin(), climbed.end());
  for (const auto& [id, name] : climbed) {
    if (!path.empty()) {
      path.push_back('/');
    }
    path += name;
    known.emplace(id, path);
  }
  return path;
}

HistoryStore::HistoryStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HistoryStore::HistoryStore(HistoryStore&&) noexcept = default;
HistoryStore& HistoryStore::operator=(HistoryStore&&) noexcept = default;
HistoryStore::~HistoryStore() = default;

Result<HistoryStore> HistoryStore::open(const std::string& file, std::uint64_t max_bytes) {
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
  auto impl = std::make_unique<Impl>();
  impl->max_bytes = max_bytes;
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
      impl->db = std::move(*opening.db);
      return HistoryStore(std::move(impl));
    }
    // Refused: its connection is closed already, so the file can be renamed.
    const HistoryRefusal refusal = *opening.refusal;
    auto aside = set_history_aside(file, refusal.newer);
    if (!aside) {
      return fail("The history of scans cannot be used (" + refusal.reason +
                  ") and could not be set aside: " + aside.error().text);
    }
    if (!aside.value().empty()) {
      impl->notice = set_aside_notice(refusal, aside.value());
    }
  }
  return fail("The history of scans cannot be begun at " + file);
}

const std::string& HistoryStore::notice() const {
  return impl_->notice;
}

Result<std::int64_t> HistoryStore::record(const SizeTree& tree) {
  if (tree.folders.empty()) {
    return fail("A snapshot needs at least its root folder");
  }
  auto id = impl_->write<std::int64_t>([&] { return impl_->insert_snapshot(tree); });
  if (!id) {
    return id;
  }
  // The snapshot is recorded whatever follows: retention failing only leaves the older ones as
  // they were, for the next recording to try again.
  if (impl_->write<Unit>([&] { return impl_->apply_retention(tree, id.value()); }).ok()) {
    (void)impl_->db.exec("PRAGMA incremental_vacuum");
  }
  return id;
}

Result<std::vector<SnapshotInfo>>
HistoryStore::snapshots(const std::optional<std::string>& root) const {
  auto read = impl_->db.prepare(
      root ? "SELECT id, root, device, time, apparent, disk, entries FROM snapshots "
             "WHERE root = ? ORDER BY time DESC, id DESC"
           : "SELECT id, root, device, time, apparent, disk, entries FROM snapshots "
             "ORDER BY time DESC, id DESC");
  if (!read) {
    return impl_->failed();
  }
  if (root) {
    read->bind_blob(1, *root);
  }
  std::vector<SnapshotInfo> out;
  while (read->step()) {
    out.push_back({read->integer(0), std::string(read->blob(1)), history_count(read->integer(2)),
                   read->integer(3), history_count(read->integer(4)),
                   history_count(read->integer(5)), history_count(read->integer(6))});
  }
  if (read->failed() != SQLITE_OK) {
    return impl_->failed();
  }
  return out;
}

Result<SizeTree> HistoryStore::load(std::int64_t id) const {
  auto read = impl_->db.prepare(
      "SELECT root, node, device, time, apparent, disk, entries, folder_bytes, folder_depth, "
      "file_bytes, thresholded FROM snapshots WHERE id = ?");
  if (!read) {
    return impl_->failed();
  }
  read->bind(1, id);
  if (!read->step()) {
    return read->failed() != SQLITE_OK ? impl_->failed()
                                       : fail("There is no snapshot " + std::to_string(id));
  }
  SizeTree tree;
  tree.root = std::string(read->blob(0));
  const std::int64_t root_node = read->integer(1);
  tree.device = history_count(read->integer(2));
  tree.time = read->integer(3);
  tree.apparent = history_count(read->integer(4));
  tree.disk = history_count(read->integer(5));
  tree.entries = history_count(read->integer(6));
  tree.limits.folder_bytes = history_count(read->integer(7));
  tree.limits.folder_depth = static_cast<std::uint32_t>(read->integer(8));
  tree.limits.file_bytes = history_count(read->integer(9));
  tree.thresholded = read->integer(10) != 0;
  auto entries = impl_->entries_of(id);
  if (!entries) {
    return entries.error();
  }
  const auto damaged = [] {
    return fail("The history store is damaged: a folder lost its parent");
  };
  auto name_of = impl_->db.prepare("SELECT parent, name FROM nodes WHERE id = ?");
  if (!name_of) {
    return impl_->failed();
  }
  // Nodes are interned parents first, so in node order each folder's parent row is made already.
  std::unordered_map<std::int64_t, std::uint32_t> rows;
  for (const NodeValues& value : entries.value().folders) {
    SizeFolder folder{kNoFolderRow,           "", history_count(value.a), history_count(value.b),
                      history_count(value.c), 0};
    if (value.node != root_node) {
      name_of->reset();
      name_of->bind(1, value.node);
      if (!name_of->step()) {
        return damaged();
      }
      const auto parent = rows.find(name_of->integer(0));
      if (parent == rows.end()) {
        return damaged();
      }
      folder.parent = parent->second;
      folder.name = std::string(name_of->blob(1));
      folder.depth = tree.folders[parent->second].depth + 1;
    } else if (!tree.folders.empty()) {
      return damaged();
    }
    rows.emplace(value.node, static_cast<std::uint32_t>(tree.folders.size()));
    tree.folders.push_back(std::move(folder));
  }
  if (tree.folders.empty()) {
    return damaged();
  }
  std::unordered_map<std::int64_t, std::string> paths;
  for (const auto& [node, row] : rows) {
    paths.emplace(node, folder_path(tree, row));
  }
  for (const NodeValues& value : entries.value().files) {
    auto path = impl_->node_path(value.node, root_node, paths);
    if (!path) {
      return path.error();
    }
    tree.large_files.push_back(
        {path.value(), history_count(value.a), history_count(value.b), value.c});
  }
  std::sort(tree.large_files.begin(), tree.large_files.end(),
            [](const SizeFile& a, const SizeFile& b) { return a.path < b.path; });
  return tree;
}

Status HistoryStore::record_drives(const std::vector<DrivePoint>& points) {
  return impl_->write<Unit>([&]() -> Result<Unit> {
    auto insert = impl_->db.prepare(
        "INSERT OR REPLACE INTO drive_points(drive, time, free, total) VALUES(?, ?, ?, ?)");
    auto prune = impl_->db.prepare("DELETE FROM drive_points WHERE time < ?");
    if (!insert || !prune) {
      return impl_->failed();
    }
    std::int64_t newest = INT64_MIN;
    for (const DrivePoint& point : points) {
      insert->reset();
      insert->bind_blob(1, point.drive)
          .bind(2, point.time)
          .bind(3, history_stored(point.free))
          .bind(4, history_stored(point.total));
      insert->step();
      if (insert->failed() != SQLITE_OK) {
        return impl_->failed();
      }
      newest = std::max(newest, point.time);
    }
    // A trend looks back a month; a little more than a year is kept.
    if (newest != INT64_MIN) {
      prune->bind(1, newest - kDrivePointDays * 24 * 60 * 60);
      prune->step();
      if (prune->failed() != SQLITE_OK) {
        return impl_->failed();
      }
    }
    return Unit{};
  });
}

Result<std::vector<DrivePoint>> HistoryStore::drive_points(const std::string& drive,
                                                           std::int64_t since) const {
  auto read = impl_->db.prepare(
      "SELECT time, free, total FROM drive_points WHERE drive = ? AND time >= ? ORDER BY time");
  if (!read) {
    return impl_->failed();
  }
  read->bind_blob(1, drive).bind(2, since);
  std::vector<DrivePoint> out;
  while (read->step()) {
    out.push_back({drive, read->integer(0), history_count(read->integer(1)),
                   history_count(read->integer(2))});
  }
  if (read->failed() != SQLITE_OK) {
    return impl_->failed();
  }
  return out;
}

Status HistoryStore::forget() {
  // What is forgotten is overwritten in the file too, not only unlinked from its pages.
  if (!impl_->db.exec("PRAGMA secure_delete = ON")) {
    return impl_->failed();
  }
  auto done = impl_->write<Unit>([&]() -> Result<Unit> {
    if (!impl_->db.exec("DELETE FROM snapshots; DELETE FROM nodes; DELETE FROM drive_points")) {
      return impl_->failed();
    }
    return Unit{};
  });
  (void)impl_->db.exec("PRAGMA secure_delete = OFF");
  if (!done) {
    return done;
  }
  // The emptied pages go back to the system, and the log that still held the old ones is cut.
  (void)impl_->db.exec("PRAGMA incremental_vacuum");
  (void)impl_->db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  return Unit{};
}

} // namespace cindral::core
