// The history store: snapshots read back exactly (through differences, retention and the size
// cap), names interned once, damaged and newer files set aside untouched, two writers at once, a
// writer killed mid-record, the file's privacy, drive points and forgetting.
#include "core/history_store.hpp"
#include "core/sqlite_api.hpp"
#include "platform/history_file.hpp"
#include "support/temp_tree.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace cindral {
namespace {

namespace fs = std::filesystem;
using core::HistoryStore;
using core::SizeTree;

// Seconds in one day; snapshot times and retention ages below are counted in these.
constexpr std::int64_t kHistoryDay = 24 * 60 * 60;
// A fixed clock so retention, drive-point ages and expected times do not depend on when the test
// runs.
constexpr std::int64_t kHistoryNow = 1'800'000'000;

// Windows has SQLite only where the system ships winsqlite3.dll (Wine does not).
#define SKIP_WITHOUT_SQLITE()                                                                      \
  do {                                                                                             \
    if (auto loaded = core::load_sqlite(); !loaded) {                                              \
      GTEST_SKIP() << loaded.error().text;                                                         \
    }                                                                                              \
  } while (false)

// A tree of `count` folders (eight children each) and two large files; `version` moves the sizes
// of every seventh folder and the newer large file, as a scan after some churn would.
SizeTree history_sample_tree(const std::string& root, std::uint32_t count, int version,
                             std::int64_t time = kHistoryNow) {
  // Rows are laid out eight children per parent: row r > 0 has parent (r - 1) / 8. So rows 1 to 8
  // hang from the root, rows 9 to 16 from d1, and so on. Every parent row therefore comes before
  // its children.
  SizeTree tree;
  tree.root = root;
  tree.device = 0xFFFF'0000'0000'0001ULL; // above 2^63: stored as its bits
  tree.time = time;
  tree.entries = count * 10ULL;
  for (std::uint32_t row = 0; row < count; ++row) {
    core::SizeFolder folder;
    folder.parent = row == 0 ? core::kNoFolderRow : (row - 1) / 8;
    folder.name = row == 0 ? "" : "d" + std::to_string(row);
    // Reads the parent's depth from a row already pushed. This works only because the parent
    // formula always points to an earlier row.
    folder.depth = row == 0 ? 0 : tree.folders[folder.parent].depth + 1;
    // Only rows divisible by seven move, the root among them. For example, version 3 adds 12288
    // bytes to rows 0, 7, 14, …. So the tree's totals change whenever the version does.
    const std::uint64_t churn = row % 7 == 0 ? static_cast<std::uint64_t>(version) * 4096 : 0;
    folder.apparent = 1'000'000ULL * (count - row) + churn;
    folder.disk = 1'048'576ULL * (count - row) + churn;
    folder.items = 3ULL * (count - row);
    tree.folders.push_back(folder);
  }
  // The tree's totals are the root folder's figures, so a churned root changes them too.
  tree.apparent = tree.folders[0].apparent;
  tree.disk = tree.folders[0].disk;
  // Row 9's parent is (9 - 1) / 8 = 1, so d9 sits under d1 and "d1/d9/disk.img" names a real
  // folder. The second file's disk size follows the version, and its negative modified time is
  // read back as it is.
  tree.large_files = {{"d1/d9/disk.img", 6ULL << 30, 1ULL << 20, 1'600'000'000},
                      {"d2/movie \xff.mkv", 900ULL << 20, (900ULL << 20) + version, -5}};
  // With nine folders or fewer there is no d9, so the file paths would name missing folders. The
  // files are dropped instead.
  if (count <= 9) {
    tree.large_files.clear();
  }
  return tree;
}

// Compares every header field, then the folders as a path-to-figures map so that row order does
// not matter, then the large files in their recorded order.
void expect_same_history_tree(const SizeTree& got, const SizeTree& want, const std::string& what) {
  EXPECT_EQ(got.root, want.root) << what;
  EXPECT_EQ(got.device, want.device) << what;
  EXPECT_EQ(got.time, want.time) << what;
  EXPECT_EQ(got.apparent, want.apparent) << what;
  EXPECT_EQ(got.disk, want.disk) << what;
  EXPECT_EQ(got.entries, want.entries) << what;
  EXPECT_EQ(got.thresholded, want.thresholded) << what;
  EXPECT_EQ(got.limits.folder_bytes, want.limits.folder_bytes) << what;
  EXPECT_EQ(got.limits.folder_depth, want.limits.folder_depth) << what;
  EXPECT_EQ(got.limits.file_bytes, want.limits.file_bytes) << what;
  // Rows may come in another order; each folder is known by its path.
  using Figures = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint32_t>;
  // Builds the map for one tree. On the way it checks on both trees that each parent row precedes
  // its child.
  const auto by_path = [](const SizeTree& tree) {
    std::map<std::string, Figures> out;
    for (std::uint32_t row = 0; row < tree.folders.size(); ++row) {
      const core::SizeFolder& f = tree.folders[row];
      if (row > 0) {
        EXPECT_LT(f.parent, row) << "a parent's row comes first";
      }
      out[core::folder_path(tree, row)] = {f.apparent, f.disk, f.items, f.depth};
    }
    return out;
  };
  // One map comparison reports missing, extra and changed folders together.
  EXPECT_EQ(by_path(got), by_path(want)) << what;
  // An assertion, not an expectation, so the loop below never indexes past the shorter list.
  ASSERT_EQ(got.large_files.size(), want.large_files.size()) << what;
  for (std::size_t i = 0; i < want.large_files.size(); ++i) {
    EXPECT_EQ(got.large_files[i].path, want.large_files[i].path) << what;
    EXPECT_EQ(got.large_files[i].apparent, want.large_files[i].apparent) << what;
    EXPECT_EQ(got.large_files[i].disk, want.large_files[i].disk) << what;
    EXPECT_EQ(got.large_files[i].modified, want.large_files[i].modified) << what;
  }
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string.
std::string history_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One integer from the file through a connection of the test's own.
std::int64_t history_query_integer(const std::string& file, const std::string& sql) {
  // Opens without the create flag, so a missing file is not made here. The connection sees what
  // the store has committed, including what is still in its write-ahead log.
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  // A statement that yields no row gives INT64_MIN, which no count, length or page figure can
  // equal. Any expectation on it then fails.
  const std::int64_t value =
      sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : INT64_MIN;
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// Each fixture has its own temporary home, so tests never share a store file. The store file's
// folders are not made here.
struct HistoryFixture {
  test::TempTree home;
  std::string file = home.path("state/cindral/history.sqlite3");

  // Throws after a failed expectation, so the test stops with the store's error text already
  // reported rather than running on without a store.
  HistoryStore open(std::uint64_t max_bytes = core::kHistoryMaxBytes) const {
    auto store = HistoryStore::open(file, max_bytes);
    EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.error().text);
    if (!store.ok()) {
      throw std::runtime_error("cannot open the store");
    }
    return std::move(store).value();
  }

  // Lists files in the store's folder whose names mark them as set aside. The "-wal" and "-shm"
  // companions are skipped, so a set-aside file counts once even if its journals were moved along
  // with it.
  std::vector<std::string> set_aside() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path())) {
      const std::string name = entry.path().filename().string();
      const bool journal = name.size() > 4 && (name.ends_with("-wal") || name.ends_with("-shm"));
      if (!journal && (name.find(".damaged-") != std::string::npos ||
                       name.find(".newer-") != std::string::npos)) {
        names.push_back(entry.path().string());
      }
    }
    return names;
  }
};

// Returns 0 on failure after recording the error text, so callers can go on and report every other
// mismatch.
std::int64_t history_record(HistoryStore& store, const SizeTree& tree) {
  auto id = store.record(tree);
  EXPECT_TRUE(id.ok()) << (id.ok() ? "" : id.error().text);
  return id.ok() ? id.value() : 0;
}

// Covers two roots interleaved, a root name and a folder name that are not UTF-8, and limits with
// threshold off. Each snapshot must load back exactly by its id.
TEST(HistoryStore, a_snapshot_reads_back_as_it_was_recorded) {
  SKIP_WITHOUT_SQLITE();
  HistoryFixture f;
  HistoryStore store = f.open();
  EXPECT_EQ(store.notice(), "");
  SizeTree first = history_sample_tree("/home/ann", 200, 0, kHistoryNow - 3 * kHistoryDay);
  // Limits are stored and read back exactly, as the comparison of folder_bytes, folder_depth and
  // file_bytes checks.
  first.limits = {2 << 20, 3, 60 << 20};
  first.thresholded = false;
  first.folders[5].name = "caf\xe9 \xff"; // not UTF-8: kept as bytes
  const SizeTree other = history_sample_tree("/srv/\xfe", 9, 0, kHistoryNow - kHistoryDay);
  const SizeTree second = history_sample_tree("/home/ann", 200, 1, kHistoryNow);
  const std::int64_t a = history_record(store, first);
  const std::int64_t b = history_record(store, other);
  const std::int64_t c = history_record(store, second);
  // Ids grow with recording order.
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  for (const auto& [id, tree] : std::vector<std::pair<std::int64_t, const SizeTree*>>{
           {a, &first}, {b, &other}, {c, &second}}) {
    auto loaded = store.load(id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    expect_same_history_tree(loaded.value(), *tree, "snapshot " + std::to_string(id));
  }
  // An id one past the newest names nothing, so loading it must fail.
  EXPECT_EQ(store.load(c + 1).ok(), false);

  // With no root given, every root's snapshots are listed.
  auto all = store.snapshots(std::nullopt);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all.value().size(), 3U);
  EXPECT_EQ(all.value()[0].id, c); // newest first
  EXPECT_EQ(all.value()[1].id, b);
  EXPECT_EQ(all.value()[2].id, a);
  EXPECT_EQ(all.value()[1].root, "/srv/\xfe");
  EXPECT_EQ(all.value()[0].apparent, second.apparent);
  EXPECT_EQ(all.value()[0].disk, second.disk);
  EXPECT_EQ(all.value()[0].entries, second.entries);
  EXPECT_EQ(all.value()[0].device, second.device);
  EXPECT_EQ(all.value()[0].time, kHistoryNow);
  // Filtered by root: only the two scans of "/home/ann" remain, still newest first, so the oldest,
  // a, comes last.
  auto of_home = store.snapshots(std::string("/home/ann"));
  ASSERT_TRUE(of_home.ok());
  ASSERT_EQ(of_home.value().size(), 2U);
  EXPECT_EQ(of_home.value()[1].id, a);

  // Another process (a new connection) reads the same.
  HistoryStore again = f.open();
  auto loaded = again.load(a);
  ASSERT_TRUE(loaded.ok());
  expect_same_history_tree(loaded.value(), first, "from a second connection");
}

// The version is i / 2, so each version is recorded twice in a row. For example, i = 2 and i = 3
// both use version 1, and only the time differs.
TEST(HistoryStore, names_are_kept_once_and_unchanged_folders_cost_nothing) {
  SKIP_WITHOUT_SQLITE();
  HistoryFixture f;
  HistoryStore store = f.open();
  // More snapshots than a chain of differences holds, changing every other time.
  std::vector<std::pair<std::int64_t, SizeTree>> recorded;
  for (int i = 0; i < 40; ++i) {
    SizeTree tree = history_sample_tree("/home/ann", 600, i / 2, kHistoryNow + i);
    recorded.emplace_back(history_record(store, tree), std::move(tree));
  }
  // 600 folders, the root among them, and the files' two names.
  EXPECT_EQ(history_query_integer(f.file, "SELECT count(*) FROM nodes"), 602);
  // A scan that found nothing changed is a few bytes.
  EXPECT_LT(history_query_integer(f.file, "SELECT length(sizes) FROM snapshots WHERE id = " +
                                              std::to_string(recorded[3].first)),
            8);
  const std::int64_t full =
      history_query_integer(f.file, "SELECT max(length(sizes)) FROM snapshots");
  const std::int64_t total =
      history_query_integer(f.file, "SELECT sum(length(sizes)) FROM snapshots");
  // If every snapshot were stored in full, the sum would be about 40 times the largest blob, not
  // under 8 times.
  EXPECT_LT(total, 8 * full) << "most snapshots are stored as small differences";
  for (const auto& [id, tree] : recorded) {
    auto loaded = store.load(id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    expect_same_history_tree(loaded.value(), tree, "snapshot " + std::to_string(id));
  }
}

// Checks the pure retention rule without a database. Today is the last multiple of a day, and now
// is noon of it.
TEST(HistoryStore, retention_keeps_the_week_then_one_a_day_then_one_a_week) {
  const std::int64_t hour = 60 * 60;
  // Integer division drops the part of the day, giving the start of the current day.
  const std::int64_t today = (kHistoryNow / kHistoryDay) * kHistoryDay; // midnight UTC
  const std::int64_t now = today + 12 * hour;
  struct Case {
    const char* what;
    std::vector<std::int64_t> times; // ids are 1, 2, ... in this order
    std::vector<std::int64_t> dropped;
  };
  // Case "the day's newest is within the week" worked through: the later one is today - 7 days +
  // 13 h = now - 7 days + 1 h, inside the week. The earlier one is now - 7 days - 11 h, outside it
  // and on the same day, so id 1 goes.
  const std::vector<Case> cases = {
      {"all within the week",
       {now - 6 * kHistoryDay, now - 6 * kHistoryDay + 1, now - hour, now},
       {}},
      {"two on one day, ten days ago: the newer stays",
       {now - 10 * kHistoryDay - hour, now - 10 * kHistoryDay, now},
       {1}},
      {"days apart, between a week and a month",
       {now - 20 * kHistoryDay, now - 12 * kHistoryDay, now},
       {}},
      {"same week, two months ago: the newer stays",
       {today - 60 * kHistoryDay + hour, today - 60 * kHistoryDay + 2 * hour, now},
       {1}},
      {"older than a year", {now - 400 * kHistoryDay, now - 200 * kHistoryDay, now}, {1}},
      {"the day's newest is within the week: the older of that day goes",
       {today - 7 * kHistoryDay + hour, today - 7 * kHistoryDay + 13 * hour, now},
       {1}},
      {"in any order", {now, now - 10 * kHistoryDay, now - 10 * kHistoryDay - hour}, {3}},
      {"a clock set back keeps what looks new", {now + 30 * kHistoryDay, now}, {}},
  };
  for (const Case& c : cases) {
    std::vector<core::SnapshotInfo> snapshots;
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      core::SnapshotInfo info;
      info.id = static_cast<std::int64_t>(i + 1);
      info.time = c.times[i];
      snapshots.push_back(info);
    }
    // The expected list holds ids in the order the case gives them.
    EXPECT_EQ(core::snapshots_to_drop(snapshots, now), c.dropped) << c.what;
  }
}

// Scans are six hours apart. The last is start + 239 × 6 h = now - 6 h, so the store holds a span
// of nearly 60 days.
TEST(HistoryStore, what_retention_keeps_still_reads_back_exactly) {
  SKIP_WITHOUT_SQLITE();
  HistoryFixture f;
  HistoryStore store = f.open();
  // Four scans a day for 60 days, each a little different: retention drops snapshots that
  // later ones are stored as differences from.
  std::map<std::int64_t, SizeTree> recorded;
  const std::int64_t start = kHistoryNow - 60 * kHistoryDay;
  for (int i = 0; i < 240; ++i) {
    // The version is i itself, so every scan differs from the one before. Kept snapshots may then
    // rest on differences from dropped ones.
    SizeTree tree = history_sample_tree("/home/ann", 120, i, start + i * (kHistoryDay / 4));
    const std::int64_t id = history_record(store, tree);
    recorded.emplace(id, std::move(tree));
  }
  // Recorded after all 240 but dated at their start. If retention pooled roots, this 60-day-old
  // scan could go.
  const SizeTree other = history_sample_tree("/mnt/other", 20, 0, start);
  const std::int64_t other_id = history_record(store, other);
  auto left = store.snapshots(std::string("/home/ann"));
  ASSERT_TRUE(left.ok());
  std::vector<core::SnapshotInfo> infos = left.value();
  // What is left is what retention keeps: nothing more to drop.
  EXPECT_TRUE(core::snapshots_to_drop(infos, recorded.rbegin()->second.time).empty());
  // The last week whole (4 a day), one a day for 23 days more, and the weeks beyond.
  EXPECT_GE(infos.size(), 28U + 20U);
  EXPECT_LE(infos.size(), 28U + 23U + 6U);
  for (const core::SnapshotInfo& info : infos) {
    auto loaded = store.load(info.id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    expect_same_history_tree(loaded.value(), recorded.at(info.id),
                             "snapshot " + std::to_string(info.id));
  }
  // Another root's retention is its own: an old scan of it stays.
  auto kept = store.load(other_id);
  ASSERT_TRUE(kept.ok());
  expect_same_history_tree(kept.value(), other, "the other root");
}

// A small cap with snapshots that share nothing, so the file must outgrow the cap many times over.
TEST(HistoryStore, the_size_cap_drops_the_oldest_snapshots) {
  SKIP_WITHOUT_SQLITE();
  HistoryFixture f;
  constexpr std::uint64_t kCap = 400 * 1024;
  HistoryStore store = f.open(kCap);
  std::map<std::int64_t, SizeTree> recorded;
  for (int i = 0; i < 40; ++i) {
    // Every folder changes each time, under new names: nothing is shared between snapshots.
    SizeTree tree = history_sample_tree("/home/ann", 1500, 0, kHistoryNow + i);
    for (std::size_t row = 1; row < tree.folders.size(); ++row) {
      // Renaming every folder but the root makes each snapshot bring 1499 new names, so neither
      // names nor differences can be shared.
      tree.folders[row].name += "-" + std::to_string(i);
    }
    const std::int64_t id = history_record(store, tree);
    recorded.emplace(id, std::move(tree));
  }
  auto left = store.snapshots(std::nullopt);
  ASSERT_TRUE(left.ok());
  ASSERT_GE(left.value().size(), 2U);
  EXPECT_LT(left.value().size(), 40U);
  EXPECT_EQ(left.value().front().id, recorded.rbegin()->first) << "the newest is kept";
  // The oldest went: what is left is the newest ones, in a row.
  EXPECT_EQ(left.value().back().id,
            recorded.rbegin()->first - static_cast<std::int64_t>(left.value().size()) + 1);
  // Page count times page size is the file's size in bytes. The check allows 64 KiB above the cap.
  EXPECT_LE(history_query_integer(f.file, "PRAGMA page_count") *
                history_query_integer(f.file, "PRAGMA page_size"),
            static_cast<std::int64_t>(kCap + 64 * 1024));
  // In SQLite, auto_vacuum 2 is incremental mode, in which freed pages can be returned to the file
  // system.
  EXPECT_EQ(history_query_integer(f.file, "PRAGMA auto_vacuum"), 2)
      << "freed pages are handed back";
  for (const core::SnapshotInfo& info : left.value()) {
    auto loaded = store.load(info.id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    expect_same_history_tree(loaded.value(), recorded.at(info.id),
                             "snapshot " + std::to_string(info.id));
  }
  // The names only dropped snapshots used went with them.
  EXPECT_LE(history_query_integer(f.file, "SELECT count(*) FROM nodes"),
            static_cast<std::int64_t>(left.value().size()) * 1500 + 10);
}

// Each case first builds a good store with five records, spoils its file, then opens it again. The
// file must be renamed aside byte for byte, with a notice that names it, and a fresh history must
// begin.
TEST(HistoryStore, a_damaged_or_newer_file_is_set_aside_untouched_and_told_once) {
  SKIP_WITHOUT_SQLITE();
  struct Case {
    const char* what;
    // Turns a working store's file into the case's file.
    std::function<void(const std::string& file)> spoil;
    const char* suffix;
    const char* notice;
  };
  const std::vector<Case> cases = {
      {"not a database",
       [](const std::string& file) {
         // 9000 bytes with no SQLite header at all.
         std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(9000, 'x');
       },
       ".damaged-", "damaged"},
      {"pages overwritten",
       [](const std::string& file) {
         std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
         // Overwrites three 4096-byte stretches starting just inside the second 4096 bytes. The
         // first part of the file, with the database header, stays as it was.
         out.seekp(4096 + 10);
         out << std::string(3 * 4096, '\x5a');
       },
       ".damaged-", "damaged"},
      {"another program's database",
       [](const std::string& file) {
         // A valid SQLite file, but with none of the store's tables.
         fs::remove(file);
         sqlite3* db = nullptr;
         sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
         sqlite3_exec(db, "CREATE TABLE notes(text)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       ".damaged-", "another program's database"},
      {"a newer schema",
       [](const std::string& file) {
         sqlite3* db = nullptr;
         sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
         // Only the user_version is raised. The tables stay as the store made them.
         sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       ".newer-", "newer version"},
  };
  for (const Case& c : cases) {
    HistoryFixture f;
    {
      HistoryStore store = f.open();
      // The store is closed at the end of this block, so no connection is open when the file is
      // spoiled.
      for (int i = 0; i < 5; ++i) {
        history_record(store, history_sample_tree("/home/ann", 300, i, kHistoryNow + i));
      }
    }
    c.spoil(f.file);
    // The journals belong to the file and go with it.
    const std::string before = history_file_bytes(f.file);
    HistoryStore store = f.open();
    const std::vector<std::string> aside = f.set_aside();
    ASSERT_EQ(aside.size(), 1U) << c.what;
    EXPECT_NE(aside[0].find(c.suffix), std::string::npos) << c.what;
    // Checks that the bytes are unchanged after the rename: nothing tried to repair or rewrite the
    // file.
    EXPECT_EQ(history_file_bytes(aside[0]), before) << c.what << ": set aside as it was";
    EXPECT_NE(store.notice().find(c.notice), std::string::npos) << c.what << store.notice();
    EXPECT_NE(store.notice().find(aside[0]), std::string::npos) << c.what << store.notice();
    // A new history is begun, and works.
    auto none = store.snapshots(std::nullopt);
    ASSERT_TRUE(none.ok()) << c.what;
    EXPECT_TRUE(none.value().empty()) << c.what;
    history_record(store, history_sample_tree("/home/ann", 10, 0));
    // Told once: opening again finds nothing wrong, and the file set aside stays as it was.
    HistoryStore again = f.open();
    EXPECT_EQ(again.notice(), "") << c.what;
    EXPECT_EQ(f.set_aside().size(), 1U) << c.what;
    EXPECT_EQ(history_file_bytes(aside[0]), before) << c.what;
  }
}

TEST(HistoryStore, two_writers_at_once_both_record_everything) {
  SKIP_WITHOUT_SQLITE();
  // The temporary store is gone at the end of this line, having created the file and its schema,
  // so the two threads only race to write.
  HistoryFixture f;
  (void)f.open(); // the file and its schema exist before the race
  constexpr int kEach = 12;
  std::vector<std::int64_t> ids[2];
  std::vector<std::string> errors[2];
  // Each thread opens its own store on the shared file, so the two writers use separate
  // connections.
  const auto writer = [&](int who) {
    auto store = HistoryStore::open(f.file);
    if (!store.ok()) {
      errors[who].push_back(store.error().text);
      return;
    }
    for (int i = 0; i < kEach; ++i) {
      // Both record the same root, so each builds on snapshots the other wrote.
      auto id = store.value().record(
          history_sample_tree("/home/ann", 400, who * 100 + i, kHistoryNow + i));
      if (id.ok()) {
        ids[who].push_back(id.value());
      } else {
        errors[who].push_back(id.error().text);
      }
    }
  };
  std::thread one(writer, 0);
  std::thread two(writer, 1);
  one.join();
  two.join();
  // gtest evaluates the streamed message only when the check fails, so front() is reached only
  // when there is an error.
  EXPECT_TRUE(errors[0].empty()) << errors[0].front();
  EXPECT_TRUE(errors[1].empty()) << errors[1].front();
  HistoryStore store = f.open();
  for (int who = 0; who < 2; ++who) {
    ASSERT_EQ(ids[who].size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) {
      auto loaded = store.load(ids[who][i]);
      ASSERT_TRUE(loaded.ok()) << loaded.error().text;
      expect_same_history_tree(
          loaded.value(), history_sample_tree("/home/ann", 400, who * 100 + i, kHistoryNow + i),
          "writer " + std::to_string(who));
    }
  }
  // No writer lost a record: 12 ids each, 24 snapshots in all.
  EXPECT_EQ(store.snapshots(std::nullopt).value().size(), 2U * kEach);
}

TEST(HistoryStore, the_folder_and_file_are_private_to_the_user) {
  SKIP_WITHOUT_SQLITE();
#ifdef _WIN32
  GTEST_SKIP() << "POSIX modes; the Windows store sits in the user's own local app data";
#else
  HistoryFixture f;
  {
    HistoryStore store = f.open();
    history_record(store, history_sample_tree("/home/ann", 50, 0));
    struct stat st {};
    ASSERT_EQ(::stat(fs::path(f.file).parent_path().c_str(), &st), 0);
    // The mask 07777 keeps the permission bits together with the setuid, setgid and sticky bits,
    // so any extra bit also fails the check.
    EXPECT_EQ(st.st_mode & 07777, 0700U);
    ASSERT_EQ(::stat(f.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600U);
    // Checked while the store is still open, so its write-ahead log is present.
    ASSERT_EQ(::stat((f.file + "-wal").c_str(), &st), 0) << "a write-ahead log";
    EXPECT_EQ(st.st_mode & 07777, 0600U);
  }
  // A wider mode left by something else is narrowed on the next start.
  ASSERT_EQ(::chmod(f.file.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(fs::path(f.file).parent_path().c_str(), 0755), 0);
  HistoryStore store = f.open();
  struct stat st {};
  ASSERT_EQ(::stat(f.file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600U);
  ASSERT_EQ(::stat(fs::path(f.file).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700U);
  // A link planted at the file's name is not followed.
  HistoryFixture planted;
  // The folder is made here because the link needs it. The store itself has not been opened.
  fs::create_directories(fs::path(planted.file).parent_path());
  const std::string target = planted.home.file("elsewhere", 0);
  fs::create_symlink(target, planted.file);
  // Opening through the link must fail, and the target must stay empty, so nothing was written
  // through it.
  EXPECT_FALSE(HistoryStore::open(planted.file).ok());
  EXPECT_EQ(fs::file_size(target), 0U);
#endif
}

TEST(HistoryStore, a_writer_killed_mid_record_leaves_the_earlier_snapshots_whole) {
  SKIP_WITHOUT_SQLITE();
#ifdef _WIN32
  GTEST_SKIP() << "kills a forked writer";
#else
  // The store from the next line is a temporary, gone before the fork, so only the child's own
  // store is open in the child.
  HistoryFixture f;
  (void)f.open();
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child records until something fails. It writes one byte to the pipe after each completed
  // record and leaves with _exit, skipping the test framework's shutdown in the copied process.
  if (child == 0) {
    ::close(pipe_fds[0]);
    auto store = HistoryStore::open(f.file);
    for (int i = 0; store.ok(); ++i) {
      // Large snapshots, every folder changed: each record is a long write.
      SizeTree tree = history_sample_tree("/home/ann", 20000, 0, kHistoryNow + i);
      for (auto& folder : tree.folders) {
        // Adds i to every folder so each record rewrites all 20000 rows. The root's apparent size
        // then identifies which record a snapshot came from.
        folder.apparent += static_cast<std::uint64_t>(i);
      }
      if (!store.value().record(tree).ok() || ::write(pipe_fds[1], "r", 1) != 1) {
        break;
      }
    }
    ::_exit(1);
  }
  ::close(pipe_fds[1]);
  // Killed as soon as the third record is done, in the middle of the fourth.
  char done = 0;
  int records = 0;
  // Waits for exactly three completed records. The kill lands while the child is writing a later
  // one.
  while (records < 3 && ::read(pipe_fds[0], &done, 1) == 1) {
    ++records;
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(pipe_fds[0]);
  ASSERT_EQ(records, 3);
  ASSERT_TRUE(WIFSIGNALED(status));

  HistoryStore store = f.open();
  EXPECT_EQ(store.notice(), "") << "nothing damaged";
  auto left = store.snapshots(std::nullopt);
  ASSERT_TRUE(left.ok());
  // At least three, because a record may complete after the third byte is read but before the
  // kill.
  ASSERT_GE(left.value().size(), 3U);
  for (const core::SnapshotInfo& info : left.value()) {
    auto loaded = store.load(info.id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    EXPECT_EQ(loaded.value().folders.size(), 20000U);
    // The root is 20000 × 1,000,000 plus churn 0 plus i, and i is the time minus kHistoryNow. A
    // match shows each loaded snapshot is whole and not mixed with a partial one.
    EXPECT_EQ(loaded.value().folders[0].apparent,
              20000ULL * 1'000'000 + static_cast<std::uint64_t>(info.time - kHistoryNow));
  }
  // And the store goes on.
  history_record(store, history_sample_tree("/home/ann", 10, 0, kHistoryNow + 100));
#endif
}

// Points are drive, time, free bytes and total bytes.
TEST(HistoryStore, drive_points_come_back_per_drive_oldest_first) {
  SKIP_WITHOUT_SQLITE();
  HistoryFixture f;
  HistoryStore store = f.open();
  ASSERT_TRUE(store
                  .record_drives({{"/", kHistoryNow - 2 * kHistoryDay, 500, 1000},
                                  {"/srv", kHistoryNow - 2 * kHistoryDay, 70, 100},
                                  {"/", kHistoryNow - kHistoryDay, 400, 1000}})
                  .ok());
  // The same drive at the same second is one point: the later reading.
  ASSERT_TRUE(
      store.record_drives({{"/", kHistoryNow, 350, 1000}, {"/", kHistoryNow, 300, 1000}}).ok());
  // The bound reaches back 30 days, so all three distinct times for "/" count: two days ago, one
  // day ago, and now.
  auto points = store.drive_points("/", kHistoryNow - 30 * kHistoryDay);
  ASSERT_TRUE(points.ok());
  ASSERT_EQ(points.value().size(), 3U);
  EXPECT_EQ(points.value()[0].time, kHistoryNow - 2 * kHistoryDay);
  EXPECT_EQ(points.value()[0].free, 500U);
  EXPECT_EQ(points.value()[0].total, 1000U);
  // The later of the two readings at kHistoryNow is the one kept.
  EXPECT_EQ(points.value()[2].free, 300U);
  EXPECT_EQ(points.value()[2].drive, "/");
  // The bound equals the one-day-ago point, which is still returned. A point exactly at the bound
  // is included.
  EXPECT_EQ(store.drive_points("/", kHistoryNow - kHistoryDay).value().size(), 2U);
  EXPECT_EQ(store.drive_points("/srv", 0).value().size(), 1U);
  // Points older than a year and a month go when newer ones come.
  ASSERT_TRUE(store.record_drives({{"/srv", kHistoryNow + 500 * kHistoryDay, 60, 100}}).ok());
  EXPECT_EQ(store.drive_points("/srv", 0).value().size(), 1U);
}

// Forgetting must clear snapshots, drive points and names, leave no readable name bytes in the
// file or its log, and keep ids moving forward.
TEST(HistoryStore, forgetting_empties_the_store_and_ids_are_never_reused) {
  SKIP_WITHOUT_SQLITE();
  HistoryFixture f;
  HistoryStore store = f.open();
  const std::int64_t first = history_record(store, history_sample_tree("/home/ann", 300, 0));
  history_record(store, history_sample_tree("/home/ann", 300, 1));
  ASSERT_TRUE(store.record_drives({{"/", kHistoryNow, 1, 2}}).ok());
  ASSERT_TRUE(store.forget().ok());
  EXPECT_TRUE(store.snapshots(std::nullopt).value().empty());
  EXPECT_TRUE(store.drive_points("/", 0).value().empty());
  EXPECT_FALSE(store.load(first).ok());
  EXPECT_EQ(history_query_integer(f.file, "SELECT count(*) FROM nodes"), 0);
  // Forgotten for good: no name of it is left in the file or its log.
  const std::string bytes = history_file_bytes(f.file) + history_file_bytes(f.file + "-wal");
  // Both recorded trees have 300 folders, so they carry "disk.img". Finding it anywhere in the raw
  // bytes would mean its name survived.
  EXPECT_EQ(bytes.find("disk.img"), std::string::npos);
  // A snapshot named by its id earlier never names another one later.
  const std::int64_t next = history_record(store, history_sample_tree("/home/ann", 300, 0));
  // The second record took first + 1, so the next id must be past both forgotten ones.
  EXPECT_GT(next, first + 1);
}

// On Windows the path uses cache_home with a "Cindral" folder. Elsewhere it uses state_home with
// "cindral". A relative or empty base gives no path at all.
TEST(HistoryFile, lives_in_the_users_state_folder) {
  core::Places places;
#ifdef _WIN32
  places.cache_home = "C:\\Users\\ann\\AppData\\Local";
  EXPECT_EQ(platform::history_file_path(places),
            "C:\\Users\\ann\\AppData\\Local\\Cindral\\history.sqlite3");
  places.cache_home = "";
#else
  places.state_home = "/home/ann/.local/state";
  EXPECT_EQ(platform::history_file_path(places), "/home/ann/.local/state/cindral/history.sqlite3");
  places.state_home = "relative/state";
  EXPECT_EQ(platform::history_file_path(places), "");
  places.state_home = "";
#endif
  EXPECT_EQ(platform::history_file_path(places), "");
}

} // namespace
} // namespace cindral
