// `cindral-cli duplicates` run as a user runs it: the list a reader sees, the JSON and CSV a
// script reads, the exit statuses, and Ctrl+C.
#include "support/interrupt.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace cindral::test {
namespace {

using Json = nlohmann::json;

// Runs the built CLI's duplicates subcommand with args placed after it, and hands back its exit
// status, stdout and stderr for the tests to compare.
ProcessOutput duplicates(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {cli_path(), "duplicates"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv);
}

// Two groups: "big" of 3 copies of 2 000 000 bytes, "odd" of 2 copies of 5 000 bytes whose names
// need quoting in CSV; a near copy and a lone file that belong to no group.
void plant_duplicates(TempTree& t) {
  // Each 2 000 000-byte copy is above the default 1 MiB minimum, which the exit-status test relies
  // on when it passes no --min-size.
  const std::string big(2000000, 'b');
  t.text_file("big/one", big);
  t.text_file("big/two", big);
  // "three" sits at the root, outside big/, so one group has to span folders.
  t.text_file("three", big);
  std::string near = big;
  // near has the same size as big and differs only in its last byte, so only a comparison of
  // content keeps it out of the group.
  near.back() = 'c';
  t.text_file("near", near);
  const std::string odd(5000, 'o');
  t.text_file("odd/with, comma", odd);
  t.text_file("odd/with \"quote\"\nand line", odd);
  // lone is the same size as the odd copies (5000 bytes) but has other bytes, so a match on size
  // alone would wrongly join it to group "odd".
  t.text_file("lone", std::string(5000, 'l'));
}

TEST(CliDuplicates, ListsGroupsMostWastedFirstWithASummary) {
  TempTree t;
  plant_duplicates(t);
  const auto r = duplicates({t.root(), "--min-size", "1000"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Groups come by wasted bytes, 4 000 000 before 5 000. Paths sort byte-wise, so `with "quote"`
  // precedes `with, comma` because '"' sorts before ','. The newline in that name prints as
  // backslash and n. All 7 planted files are at least 1000 bytes, and 5 of them are in groups.
  const std::string expected =
      "4.0 MB wasted: 3 copies of 2.0 MB (2000000 bytes)\n"
      "  " +
      t.path("big/one") + "\n  " + t.path("big/two") + "\n  " + t.path("three") +
      "\n\n"
      "5.0 KB wasted: 2 copies of 5.0 KB (5000 bytes)\n"
      "  " +
      t.path("odd/with \"quote\"\\nand line") + "\n  " + t.path("odd/with, comma") +
      "\n\n2 groups, 5 files, 4.0 MB wasted among 7 files of at least 1.0 KB in " + t.root() +
      ".\n";
  EXPECT_EQ(r.out, expected);
}

TEST(CliDuplicates, JsonHoldsEveryGroupAsARecord) {
  TempTree t;
  plant_duplicates(t);
  // The `--min-size=1000` spelling must parse like the two-argument form used elsewhere.
  const auto r = duplicates({t.root(), "--json", "--min-size=1000"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto doc = Json::parse(r.out);
  EXPECT_EQ(doc["root"], t.root());
  EXPECT_EQ(doc["complete"], true);
  EXPECT_EQ(doc["candidates"], 7);
  EXPECT_EQ(doc["skipped"], 0);
  // 4005000 = (3 − 1) × 2 000 000 + (2 − 1) × 5 000, since every copy in a group but one is
  // counted as waste.
  EXPECT_EQ(doc["wasted_space"], 4005000);
  ASSERT_EQ(doc["groups"].size(), 2U);
  const auto& first = doc["groups"][0];
  EXPECT_EQ(first["group"], 1);
  EXPECT_EQ(first["size"], 2000000);
  EXPECT_EQ(first["count"], 3);
  EXPECT_EQ(first["wasted_space"], 4000000);
  // Files keep the list's order, so index 2 is three; links is 1 because no copy has a second
  // name.
  EXPECT_EQ(first["files"][2]["path"], t.path("three"));
  EXPECT_EQ(first["files"][2]["links"], 1);
  // Only the length is checked, because the time depends on when the test runs.
  EXPECT_EQ(first["files"][2]["modified"].get<std::string>().size(), 19U);
  // Unlike the text list, the JSON keeps the newline in the name as it is.
  EXPECT_EQ(doc["groups"][1]["files"][0]["path"], t.path("odd/with \"quote\"\nand line"));
}

// A reader that knows only RFC 4180: fields split on commas outside quotes, "" inside quotes.
std::vector<std::vector<std::string>> read_duplicates_csv(const std::string& text) {
  // Starts with one row of one empty field. Each comma adds a field and each unquoted newline a
  // row, so text that ends in a line break leaves one empty row at the end.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A doubled quote inside quotes stands for one literal quote. It must be tested before the
    // plain toggle below, or it would close and reopen the field.
    if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
      rows.back().back().push_back('"');
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      rows.back().emplace_back();
    } else if (!quoted && c == '\n') {
      rows.emplace_back(1);
    } else {
      rows.back().back().push_back(c);
    }
  }
  rows.pop_back(); // after the last line break
  return rows;
}

TEST(CliDuplicates, CsvHasOneQuotedRowPerCopy) {
  TempTree t;
  plant_duplicates(t);
  const auto r = duplicates({t.root(), "--csv", "--min-size", "1000"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto rows = read_duplicates_csv(r.out);
  // One header row plus one row per copy (3 + 2); near and lone must not appear.
  ASSERT_EQ(rows.size(), 6U);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"group", "size", "count", "wasted_space", "path",
                                               "modified", "links", "path_hex"}));
  const std::pair<const char*, std::string> copies[] = {
      {"1", t.path("big/one")},
      {"1", t.path("big/two")},
      {"1", t.path("three")},
      {"2", t.path("odd/with \"quote\"\nand line")},
      {"2", t.path("odd/with, comma")}};
  // Each copy row has all 8 fields, its group number, its path in column 4, and an empty path_hex,
  // because every planted name is valid UTF-8.
  for (std::size_t i = 0; i < std::size(copies); ++i) {
    ASSERT_EQ(rows[i + 1].size(), 8U) << i;
    EXPECT_EQ(rows[i + 1][0], copies[i].first);
    EXPECT_EQ(rows[i + 1][4], copies[i].second);
    EXPECT_EQ(rows[i + 1][7], "");
  }
  // rows[4] is the first "odd" copy. Its group's size and wasted_space are repeated on each of its
  // rows: 5000 and (2 − 1) × 5000.
  EXPECT_EQ(rows[4][1], "5000");
  EXPECT_EQ(rows[4][3], "5000");
}

TEST(CliDuplicates, ExitStatusSaysWhatHappened) {
  TempTree t;
  plant_duplicates(t);
  // A one-byte regular file, given as DIR in the last case to get "Not a directory" and status 3.
  t.text_file("file", "x");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err_start;
  };
  const Case cases[] = {
      {{t.root(), "--min-size", "1000"}, 0, ""},
      {{t.root()}, 0, ""}, // the big copies are above the default 1 MiB
      {{t.root(), "--min-size", "2000001"}, 1, ""},
      {{t.path("odd"), "--min-size", "5001"}, 1, ""},
      {{}, 2, "cindral-cli duplicates: DIR is missing\n"},
      {{t.root(), t.root()}, 2, "cindral-cli duplicates: one DIR only"},
      {{t.root(), "--min-size", "0"}, 2, "cindral-cli duplicates: --min-size needs a whole"},
      {{t.root(), "--min-size", "1k"}, 2, "cindral-cli duplicates: --min-size needs a whole"},
      {{t.root(), "--min-size"}, 2, "cindral-cli duplicates: --min-size needs a value"},
      {{t.root(), "--json", "--csv"}, 2, "cindral-cli duplicates: only one of --json and --csv"},
      {{t.root(), "--fast"}, 2, "cindral-cli duplicates: unknown option --fast"},
      {{t.path("missing")},
       3,
       "Cannot read " + t.path("missing") + ": No such file or directory (os error 2)\n"},
      {{t.path("file")}, 3, "Cannot read " + t.path("file") + ": Not a directory (os error 20)\n"},
  };
  for (const auto& c : cases) {
    // Labels a failure with the case's last argument, or with a note when there is none.
    SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args.back());
    const auto r = duplicates(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // Only the start of stderr is compared, and an empty err_start matches any output.
    EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
    // Bad options (2) and an unreadable DIR (3) must leave stdout empty.
    if (c.exit_code >= 2) {
      EXPECT_EQ(r.out, "");
    }
  }
  // The odd/ copies are 5000 bytes, below 5001, so none qualifies; 5001 bytes prints as "5.0 KB".
  const auto lone = duplicates({t.path("odd"), "--min-size", "5001"});
  EXPECT_EQ(lone.out, "No duplicates among 0 files of at least 5.0 KB in " + t.path("odd") + ".\n");
}

TEST(CliDuplicates, HelpListsTheCommandAndItsExitStatuses) {
  const auto r = run_process({cli_path(), "--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("cindral-cli duplicates DIR [--min-size BYTES] [--json|--csv]"),
            std::string::npos);
  EXPECT_NE(r.out.find("0 duplicates found, 1 none found, 2 bad options, 3 DIR cannot"),
            std::string::npos);
}

// Whenever Ctrl+C lands, the CLI must not die of it, and its report must say whether the
// verification finished: a stopped run exits 130 with the groups it had verified.
TEST(CliDuplicates, InterruptWritesTheVerifiedGroupsMarkedIncomplete) {
  TempTree t;
  for (int i = 0; i < 12; ++i) {
    // One size class each, so a stop can come between classes verified and classes not.
    std::string bytes(3000000 + i * 1000, 'x');
    // a/i and b/i get the same bytes, so every group found must be exactly one a/ and b/ pair.
    bytes[i] = 'y';
    t.text_file("a/" + std::to_string(i), bytes);
    t.text_file("b/" + std::to_string(i), bytes);
  }
  TempTree files;
  const std::string report = files.path("report.json");
  // The CLI's JSON is read back from the report file passed here.
  const auto run = interrupt_while_running({cli_path(), "duplicates", t.root(), "--json"}, report);
  ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
  if (!run.interrupted) {
    GTEST_SKIP() << "the verification ended before it could be interrupted";
  }
  std::ifstream in(report);
  const auto doc = Json::parse(in);
  const bool complete = doc["complete"];
  // A report marked complete must come with status 0, and a stopped one with 130.
  EXPECT_EQ(run.exit_code, complete ? 0 : 130);
  EXPECT_LE(doc["groups"].size(), 12U);
  for (const auto& group : doc["groups"]) {
    ASSERT_EQ(group["count"], 2);
    // files[0] must be a/i and files[1] b/i with the same i: after the root, "/b/5" loses its
    // first three characters to give "5", and "/a/" + "5" must match.
    EXPECT_EQ(group["files"][0]["path"].get<std::string>().substr(t.root().size()),
              "/a/" + group["files"][1]["path"].get<std::string>().substr(t.root().size() + 3));
  }
}

} // namespace
} // namespace cindral::test
