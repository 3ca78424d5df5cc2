// `cindral-cli explore --record`, `history` and `changes` run as a user runs them, on a tree that
// changes between two scans: a file grown, a folder added, a folder removed, a large file added.
// The changes named are exactly those, with deltas equal to du's; an ncdu export of the first
// state gives the same answer; a damaged store is set aside, never written over.
#include "support/disk_usage.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace cindral::test {
namespace {

using Json = nlohmann::json;

constexpr std::uint64_t kMiB = 1024 * 1024;

// Real bytes, so that du counts every block.
void write_bytes(const std::string& path, std::uint64_t size, bool append = false) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  const std::string block(kMiB, 'h');
  for (std::uint64_t left = size; left > 0; left -= std::min(left, kMiB)) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(left, kMiB)));
  }
  ASSERT_TRUE(out.good()) << path;
}

struct Sizes {
  std::uint64_t apparent = 0;
  std::uint64_t disk = 0;
};

Sizes du_of(const std::string& path) {
  return {du_bytes(path, true), du_bytes(path, false)};
}

// A home of its own for the CLI: its settings, its history (XDG_STATE_HOME) and the tree.
struct Fixture {
  TempTree tree;
  std::string home = tree.dir("home");
  std::string state = tree.dir("state");
  std::string data = tree.dir("home/data");
  std::string store = state + "/cindral/history.sqlite3";

  ProcessOutput cli(std::vector<std::string> args) const {
    args.insert(args.begin(), cli_path());
    return run_process(args, {{"HOME", home},
                              {"XDG_STATE_HOME", state},
                              {"XDG_CONFIG_HOME", home + "/.config"},
                              {"XDG_DATA_HOME", home + "/.local/share"},
                              {"XDG_CACHE_HOME", home + "/.cache"}});
  }
  Json json_of(const std::vector<std::string>& args) const {
    const auto run = cli(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.exit_code == 0 ? Json::parse(run.out) : Json();
  }
  void record() const {
    const auto run = cli({"explore", data, "--record"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
};

// The first state: keep/ with a file that grows and one that stays, gone/ to be removed, and a
// small folder that never changes.
void first_state(const Fixture& f) {
  std::filesystem::create_directories(f.data + "/keep");
  std::filesystem::create_directories(f.data + "/gone");
  std::filesystem::create_directories(f.data + "/small");
  write_bytes(f.data + "/keep/grows.bin", 2 * kMiB);
  write_bytes(f.data + "/keep/stays.bin", 3 * kMiB / 2);
  write_bytes(f.data + "/gone/old.bin", 3 * kMiB);
  write_bytes(f.data + "/small/note.txt", 10);
}

void change(const Fixture& f) {
  write_bytes(f.data + "/keep/grows.bin", 3 * kMiB, true);
  std::filesystem::create_directories(f.data + "/added");
  write_bytes(f.data + "/added/new.bin", 2 * kMiB);
  std::filesystem::remove_all(f.data + "/gone");
  write_bytes(f.data + "/keep/big.iso", 60 * kMiB);
}

struct Expected {
  std::string status;
  Sizes before;
  Sizes after;
};

// The changes by path, each checked against du's figures on either side.
void expect_changes(const Json& changes, const std::map<std::string, Expected>& expected) {
  std::map<std::string, Json> found;
  for (const auto& change : changes) {
    found[change["path"].get<std::string>()] = change;
  }
  ASSERT_EQ(found.size(), expected.size()) << changes.dump(1);
  for (const auto& [path, want] : expected) {
    ASSERT_TRUE(found.count(path)) << path << " missing from " << changes.dump(1);
    const auto& got = found[path];
    EXPECT_EQ(got["status"], want.status) << path;
    EXPECT_EQ(got["apparent_before"], want.before.apparent) << path;
    EXPECT_EQ(got["apparent_after"], want.after.apparent) << path;
    EXPECT_EQ(got["disk_before"], want.before.disk) << path;
    EXPECT_EQ(got["disk_after"], want.after.disk) << path;
    EXPECT_EQ(got["apparent_delta"].get<std::int64_t>(),
              static_cast<std::int64_t>(want.after.apparent - want.before.apparent))
        << path;
    EXPECT_EQ(got["disk_delta"].get<std::int64_t>(),
              static_cast<std::int64_t>(want.after.disk - want.before.disk))
        << path;
  }
  // Largest disk change first.
  for (std::size_t i = 1; i < changes.size(); ++i) {
    EXPECT_GE(std::llabs(changes[i - 1]["disk_delta"].get<std::int64_t>()),
              std::llabs(changes[i]["disk_delta"].get<std::int64_t>()));
  }
}

TEST(CliHistory, ChangesBetweenTwoScansAreWhatChangedByDu) {
  Fixture f;
  first_state(f);
  const std::map<std::string, Sizes> before = {{f.data, du_of(f.data)},
                                               {f.data + "/keep", du_of(f.data + "/keep")},
                                               {f.data + "/gone", du_of(f.data + "/gone")}};
  f.record();
  const std::string exported = f.tree.path("first.ncdu.json");
  const bool have_ncdu = std::filesystem::exists("/usr/bin/ncdu");
  if (have_ncdu) {
    const auto run = run_process({"/usr/bin/ncdu", "-0", "-x", "-o", exported, f.data});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  change(f);
  f.record();

  const std::map<std::string, Expected> expected = {
      {f.data, {"grew", before.at(f.data), du_of(f.data)}},
      {f.data + "/keep", {"grew", before.at(f.data + "/keep"), du_of(f.data + "/keep")}},
      {f.data + "/added", {"new", {}, du_of(f.data + "/added")}},
      {f.data + "/gone", {"gone", before.at(f.data + "/gone"), {}}},
  };

  const auto history = f.json_of({"history", f.data, "--json"});
  ASSERT_EQ(history["snapshots"].size(), 2U) << history.dump();
  const auto newer = history["snapshots"][0];
  const auto older = history["snapshots"][1];
  EXPECT_GT(newer["id"].get<std::int64_t>(), older["id"].get<std::int64_t>());
  EXPECT_EQ(newer["root"], f.data);
  EXPECT_EQ(newer["apparent"], du_of(f.data).apparent);
  EXPECT_EQ(newer["disk"], du_of(f.data).disk);
  EXPECT_EQ(older["disk"], before.at(f.data).disk);
  const auto from_id = std::to_string(older["id"].get<std::int64_t>());
  const auto to_id = std::to_string(newer["id"].get<std::int64_t>());

  const auto by_ids = f.json_of({"changes", f.data, "--from", from_id, "--to", to_id, "--json"});
  EXPECT_EQ(by_ids["from"]["id"], older["id"]);
  EXPECT_EQ(by_ids["to"]["id"], newer["id"]);
  EXPECT_EQ(by_ids["to"]["time"], newer["time"]);
  EXPECT_EQ(by_ids["to"]["root"], f.data);
  expect_changes(by_ids["changes"], expected);
  ASSERT_EQ(by_ids["new_large_files"].size(), 1U) << by_ids.dump(1);
  const auto big = by_ids["new_large_files"][0];
  EXPECT_EQ(big["path"], f.data + "/keep/big.iso");
  EXPECT_EQ(big["size"], 60 * kMiB);
  EXPECT_EQ(big["disk_size"], allocated_bytes(f.data + "/keep/big.iso"));
  EXPECT_EQ(big.size(), 4U);

  // The defaults: from the only snapshot older than the newest (none is a day old: the oldest),
  // to a fresh build, which is kept as a third snapshot.
  const auto by_default = f.json_of({"changes", f.data, "--json"});
  EXPECT_EQ(by_default["from"]["id"], older["id"]);
  EXPECT_TRUE(by_default["to"]["id"].is_null());
  expect_changes(by_default["changes"], expected);
  EXPECT_EQ(f.json_of({"history", "--json"})["snapshots"].size(), 3U);

  if (!have_ncdu) {
    GTEST_SKIP() << "ncdu is not installed: the export's comparison is not checked";
  }
  const auto by_export =
      f.json_of({"changes", f.data, "--from", exported, "--to", to_id, "--json"});
  EXPECT_TRUE(by_export["from"]["id"].is_null());
  EXPECT_EQ(by_export["changes"], by_ids["changes"]);
  EXPECT_EQ(by_export["new_large_files"], by_ids["new_large_files"]);
}

TEST(CliHistory, PointsThatNameNoSnapshotAreRefused) {
  Fixture f;
  first_state(f);
  f.record();
  const auto other = f.tree.dir("home/other");
  const auto other_run = f.cli({"explore", other, "--record"});
  ASSERT_EQ(other_run.exit_code, 0) << other_run.err;
  const auto other_id = std::to_string(
      f.json_of({"history", other, "--json"})["snapshots"][0]["id"].get<std::int64_t>());
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string error_part;
  };
  const Case cases[] = {
      {{"--from", "999999"}, 1, ""},
      {{"--from", other_id}, 1, "not of " + f.data},
      {{"--from", "2001-01-01"}, 1, "on or before 2001-01-01"},
      {{"--from", "30d"}, 1, "30 days old"},
      {{"--from", f.tree.path("no-such-export.json")}, 1, "no-such-export.json"},
      {{"--depth", "x"}, 2, "--depth"},
      {{"--from", "1", "--from", "1"}, 2, "twice"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"changes", f.data};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = f.cli(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1] << ": " << run.err;
    EXPECT_NE(run.err.find(c.error_part), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.args[1];
  }
  // None was kept by the refused runs.
  EXPECT_EQ(f.json_of({"history", "--json"})["snapshots"].size(), 2U);
  // A snapshot of the same folder named another way is the same root.
  const auto relative =
      run_process({"/bin/sh", "-c",
                   "cd '" + f.home + "' && HOME='" + f.home + "' XDG_STATE_HOME='" + f.state +
                       "' XDG_CONFIG_HOME='" + f.home + "/.config' '" + cli_path() +
                       "' history ./data/ --json"});
  ASSERT_EQ(relative.exit_code, 0) << relative.err;
  EXPECT_EQ(Json::parse(relative.out)["snapshots"].size(), 1U);
}

TEST(CliHistory, ADamagedStoreIsSetAsideToldOnceAndANewOneBegun) {
  Fixture f;
  std::filesystem::create_directories(f.state + "/cindral");
  const std::string damaged(8192, '\x5a');
  {
    std::ofstream out(f.store, std::ios::binary);
    out << damaged;
  }
  first_state(f);
  const auto first = f.cli({"explore", f.data, "--record"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(first.err, "") << "the set-aside store is told";
  const auto again = f.cli({"history", "--json"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err, "") << "and told once";
  EXPECT_EQ(Json::parse(again.out)["snapshots"].size(), 1U);

  // The damaged bytes are kept, whole, under another name beside the new store.
  std::size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(f.state + "/cindral")) {
    if (entry.path().string() == f.store || !entry.is_regular_file()) {
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kept += bytes == damaged ? 1 : 0;
  }
  EXPECT_EQ(kept, 1U);
}

} // namespace
} // namespace cindral::test
