// `cindral-cli explore` run as a user runs it: the tree a reader sees, the JSON and CSV a script
// reads, and the exit statuses.
#include "support/interrupt.hpp"
#include "support/loop_volume.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The environment posix_spawn hands to the child below.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace cindral::test {
namespace {

using Json = nlohmann::json;

// Runs the built CLI's explore subcommand with args placed after it.
ProcessOutput explore(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {cli_path(), "explore"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv);
}

// Root cannot be refused a folder; the unreadable cases run the CLI as nobody.
ProcessOutput explore_as_nobody(const std::vector<std::string>& args) {
  // setpriv sets the user and group to 65534 and drops the other groups before it starts the CLI,
  // so permission bits apply to it.
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                   "--clear-groups",   cli_path(),      "explore"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv);
}

std::string human(std::uint64_t bytes) {
  const char* units[] = {"B", "KB", "MB", "GB"};
  auto value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1000.0 && unit + 1 < std::size(units)) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}

// lstat, so a symbolic link counts as the link itself, not as its target.
std::uint64_t own_apparent(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return static_cast<std::uint64_t>(st.st_size);
}

// du --apparent-size -s -B1 of a tree without hard links.
std::uint64_t apparent_total(const std::string& path) {
  std::uint64_t total = own_apparent(path);
  // The iterator does not follow directory links by default. Every entry, folders included, adds
  // its own st_size, so folder sizes are part of the total.
  for (const auto& e : std::filesystem::recursive_directory_iterator(path)) {
    total += own_apparent(e.path().string());
  }
  return total;
}

std::string tree_line(const std::string& size_text, unsigned level, const std::string& name) {
  char column[32];
  // The size is right-aligned in 10 columns, followed by two spaces and then two spaces per level:
  // "5.0 MB" at level 1 gives "    5.0 MB    m_big".
  std::snprintf(column, sizeof column, "%10s  ", size_text.c_str());
  return column + std::string(static_cast<std::size_t>(level) * 2, ' ') + name + "\n";
}

// Names sort the other way round from sizes, so only a largest-first order passes.
struct ExploreCliFixture {
  // m_big holds over 8 MB, z_mid about 2 MB and a_small 1 MB, so sorted by size they come as
  // m_big, z_mid, a_small. Inside m_big the order is x_one, c_three, b_two.
  TempTree tree;
  ExploreCliFixture() {
    tree.file("a_small/f", 1'000'000);
    tree.file("m_big/f", 5'000'000);
    tree.file("m_big/x_one/f", 3'000'000);
    tree.file("m_big/x_one/deep/f", 100);
    tree.file("m_big/b_two/f", 1'000);
    tree.file("m_big/c_three/f", 2'000);
    tree.file("z_mid/f", 2'000'000);
    tree.file("z_mid/loose", 7);
  }
  std::string line(const std::string& relative, unsigned level) const {
    // The root line is named by the full root path, and every other line by its last component.
    return tree_line(human(apparent_total(tree.path(relative))), level,
                     relative.empty() ? tree.root() : relative.substr(relative.rfind('/') + 1));
  }
  std::string more(std::uint64_t folders, std::uint64_t bytes, unsigned level) const {
    // "(1 more folder)" is singular; any other count takes "folders".
    return tree_line(human(bytes), level,
                     "(" + std::to_string(folders) + " more folder" + (folders == 1 ? ")" : "s)"));
  }
};

TEST(CliExplore, TreeShowsLargestFoldersFirstToTheDepthAndCountAsked) {
  ExploreCliFixture f;
  const auto& t = f.tree;
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  // At depth 2 with count 2, m_big shows x_one and c_three and folds b_two into one "more" line,
  // and the root folds a_small the same way. x_one's deep would be at level 3, so it is not shown.
  const Case cases[] = {
      {{"--depth", "2", "--count", "2"},
       f.line("", 0) + f.line("m_big", 1) + f.line("m_big/x_one", 2) + f.line("m_big/c_three", 2) +
           f.more(1, apparent_total(t.path("m_big/b_two")), 2) + f.line("z_mid", 1) +
           f.more(1, apparent_total(t.path("a_small")), 1)},
      {{"--depth=1"},
       f.line("", 0) + f.line("m_big", 1) + f.line("z_mid", 1) + f.line("a_small", 1)},
      {{"--depth", "0"}, f.line("", 0)},
      // The default depth, 3, reaches deep.
      {{"--count", "1"},
       f.line("", 0) + f.line("m_big", 1) + f.line("m_big/x_one", 2) +
           f.line("m_big/x_one/deep", 3) +
           f.more(2,
                  apparent_total(t.path("m_big/b_two")) + apparent_total(t.path("m_big/c_three")),
                  2) +
           f.more(2, apparent_total(t.path("z_mid")) + apparent_total(t.path("a_small")), 1)},
  };
  for (const auto& c : cases) {
    // Every case passes --apparent so that sizes from apparent_total match what the CLI prints.
    std::vector<std::string> args = {t.root(), "--apparent"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = explore(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The first option names the failing case.
    EXPECT_EQ(r.out, c.expected) << c.options[0];
  }
}

// Disk usage is the default order, as du's; a sparse file is large only in apparent size.
TEST(CliExplore, SizeModeDecidesOrderAndShownSize) {
  TempTree t;
  // 50 000 000 apparent bytes against 200 000 written ones: by disk use dense ranks first, and by
  // apparent size sparse does.
  t.file("sparse/image", 50'000'000);
  t.text_file("dense/data", std::string(200'000, 'x'));
  auto disk = explore({t.root(), "--depth", "1"});
  ASSERT_EQ(disk.exit_code, 0) << disk.err;
  EXPECT_LT(disk.out.find("  dense\n"), disk.out.find("  sparse\n")) << disk.out;
  auto apparent = explore({t.root(), "--depth", "1", "--apparent"});
  ASSERT_EQ(apparent.exit_code, 0) << apparent.err;
  EXPECT_LT(apparent.out.find("  sparse\n"), apparent.out.find("  dense\n")) << apparent.out;
  // "50.0 MB" fills 10 columns with three leading spaces; after it come two spaces and the level-1
  // indent.
  EXPECT_NE(apparent.out.find("50.0 MB    sparse\n"), std::string::npos) << apparent.out;
  // --disk must give exactly the default output.
  EXPECT_EQ(explore({t.root(), "--depth", "1", "--disk"}).out, disk.out);
}

TEST(CliExplore, UnreadableFolderIsMarkedAndTheRunStillSucceeds) {
  // Only root can switch to another user through setpriv.
  if (getuid() != 0) {
    GTEST_SKIP() << "needs root to run the CLI as another user";
  }
  TempTree t;
  // The root is opened to others so that only closed/ refuses the unprivileged run.
  ASSERT_EQ(chmod(t.root().c_str(), 0755), 0);
  t.file("open/f", 10);
  t.file("closed/secret", 1'000'000);
  ASSERT_EQ(chmod(t.path("closed").c_str(), 0700), 0);
  auto r = explore_as_nobody({t.root(), "--apparent"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Size column, then the folder name, then the error in brackets, on the folder's own line.
  EXPECT_NE(r.out.find("    closed  [unreadable: Permission denied (os error 13)]\n"),
            std::string::npos)
      << r.out;
  auto csv = explore_as_nobody({t.root(), "--csv"});
  EXPECT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_NE(csv.out.find("unreadable: Permission denied (os error 13)"), std::string::npos);
  // An unreadable folder must list nothing inside it.
  EXPECT_EQ(csv.out.find("secret"), std::string::npos) << "nothing inside is listed";
}

TEST(CliExplore, MountPointIsMarkedAndNotEntered) {
  TempTree t;
  t.file("home/f", 10);
  LoopVolume volume(t, "home/volume");
  REQUIRE_MOUNTED(volume);
  // Written after mounting, this file lands inside the volume and so must never be listed.
  t.file("home/volume/inside", 5);
  auto r = explore({t.path("home")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("  volume  [mount point]\n"), std::string::npos) << r.out;
  // lost+found could only show up if the CLI had entered the volume.
  EXPECT_EQ(r.out.find("lost+found"), std::string::npos) << r.out;
  auto json = explore({t.path("home"), "--json"});
  EXPECT_EQ(json.out.find("inside"), std::string::npos) << json.out;
}

// A small RFC 4180 reader: quoted fields may hold commas, doubled quotes and line breaks.
std::vector<std::vector<std::string>> read_explore_csv(const std::string& text) {
  // Unlike read_duplicates_csv, a field is stored only when a comma or newline ends it. The empty
  // row left after the final newline is removed at the end.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  bool row_started = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      field.push_back(c);
    }
    row_started = true;
  }
  // Both checks fail when the output ends inside quotes or is empty.
  EXPECT_FALSE(quoted) << "unterminated quote";
  EXPECT_TRUE(row_started);
  if (rows.back().empty()) {
    rows.pop_back();
  }
  return rows;
}

std::string from_hex(const std::string& hex) {
  std::string out;
  // Reads two hex digits per byte, for example "2c" gives ','.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Each name holds a comma, a quote, a line break, CR LF or a tab that a CSV writer must quote;
// "ascii only" is the plain control.
const std::vector<std::string> kAwkwardNames = {"comma, and space", "quote\"inside", "two\nlines",
                                                "\"quoted\"",       "crlf\r\nname",  "tab\there",
                                                "ascii only"};
// The last byte on its own is not valid UTF-8, so the path can be kept exactly only in path_hex.
const std::string kNotUtf8Name = "latin1-caf\xe9";

TEST(CliExplore, CsvQuotesEveryAwkwardNameAndKeepsBytesThatAreNotUtf8) {
  TempTree t;
  for (const auto& name : kAwkwardNames) {
    t.text_file("d/" + name, "x");
  }
  t.text_file("d/" + kNotUtf8Name, "y");
  auto r = explore({t.root(), "--csv"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto rows = read_explore_csv(r.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"path", "kind", "size", "disk_size", "items",
                                               "modified", "note", "path_hex"}));
  std::map<std::string, std::vector<std::string>> by_path;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 8U) << "row " << i << ": " << r.out;
    const auto& hex = rows[i][7];
    // Rows are keyed by their real bytes: path_hex when present, otherwise path.
    by_path[hex.empty() ? rows[i][0] : from_hex(hex)] = rows[i];
  }
  // 3 + 7 = 10: the root, d, the 7 awkward files and the not-UTF-8 file.
  EXPECT_EQ(by_path.size(), 3 + kAwkwardNames.size()); // root, d, the files
  for (const auto& name : kAwkwardNames) {
    const auto it = by_path.find(t.path("d/" + name));
    ASSERT_NE(it, by_path.end()) << name;
    EXPECT_EQ(it->second[1], "file");
    EXPECT_EQ(it->second[2], "1");
    EXPECT_EQ(it->second[7], "") << "UTF-8 paths need no hex";
  }
  const auto odd = by_path.find(t.path("d/" + kNotUtf8Name));
  ASSERT_NE(odd, by_path.end());
  // The path column shows the replacement character, and the real bytes survive only in path_hex.
  EXPECT_EQ(odd->second[0], t.path("d/latin1-caf\xef\xbf\xbd")) << "shown with U+FFFD";
  // 2 + 7 = 9 items under the root: d and its eight files.
  EXPECT_EQ(by_path.at(t.root())[4], std::to_string(2 + kAwkwardNames.size()));
}

// Every folder's size is its own plus its children's, and the root's totals are the tree's.
TEST(CliExplore, JsonListsEveryEntryAndFolderTotalsAddUp) {
  TempTree t;
  t.text_file("a/one", std::string(5000, 'a'));
  t.text_file("a/b/two", std::string(70000, 'b'));
  t.file("a/b/c/sparse", 3'000'000);
  t.text_file("e/" + kNotUtf8Name, "z");
  // A symbolic link at "link" to a/one, which must be listed as a link and not followed.
  t.symlink("a/one", "link");
  t.dir("empty");
  // Two names of one file: one is counted, the other says so and is summed nowhere.
  t.text_file("h/first", std::string(9000, 'h'));
  ASSERT_EQ(link(t.path("h/first").c_str(), t.path("a/second").c_str()), 0);
  auto r = explore({t.root(), "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto doc = Json::parse(r.out);
  EXPECT_EQ(doc["root"], t.root());
  EXPECT_EQ(doc["complete"], true);
  std::map<std::string, Json> by_path;
  for (const auto& e : doc["entries"]) {
    const std::string path =
        e.contains("path_hex") ? from_hex(e["path_hex"]) : e["path"].get<std::string>();
    by_path[path] = e;
  }
  std::uint64_t files = 0;
  // Every name on disk, links included but not followed, must appear exactly once.
  for (const auto& e : std::filesystem::recursive_directory_iterator(t.root())) {
    ASSERT_EQ(by_path.count(e.path().string()), 1U) << e.path();
    ++files;
  }
  // The entries are the names below the root plus the root itself.
  ASSERT_EQ(by_path.size(), files + 1);
  EXPECT_EQ(by_path.at(t.root())["items"], files);
  // apparent_total counts both names of the 9000-byte file, while the CLI counts it once.
  EXPECT_EQ(by_path.at(t.root())["size"], apparent_total(t.root()) - 9000);
  const std::string link_notes[] = {by_path.at(t.path("h/first"))["note"],
                                    by_path.at(t.path("a/second"))["note"]};
  // Either name may be the counted one, but exactly one must carry the note.
  EXPECT_EQ(std::count(std::begin(link_notes), std::end(link_notes), "hard link counted elsewhere"),
            1);
  EXPECT_EQ(by_path.at(t.path("link"))["kind"], "link");
  EXPECT_EQ(by_path.at(t.path("empty"))["items"], 0);
  // Each folder must equal its own lstat size (disk: st_blocks × 512) plus the sizes of its direct
  // children, leaving out a child whose note says it is counted elsewhere.
  for (const auto& [path, e] : by_path) {
    if (e["kind"] != "folder") {
      continue;
    }
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t disk = static_cast<std::uint64_t>(st.st_blocks) * 512;
    for (const auto& [other, child] : by_path) {
      if (std::filesystem::path(other).parent_path() == path && other != path &&
          child["note"] != "hard link counted elsewhere") {
        size += child["size"].get<std::uint64_t>();
        disk += child["disk_size"].get<std::uint64_t>();
      }
    }
    EXPECT_EQ(e["size"], size) << path;
    EXPECT_EQ(e["disk_size"], disk) << path;
  }
  const auto& odd = by_path.at(t.path("e/" + kNotUtf8Name));
  EXPECT_EQ(odd["path"], t.path("e/latin1-caf\xef\xbf\xbd"));
}

TEST(CliExplore, RefusesBadOptionsWithStatusTwo) {
  TempTree t;
  const std::string dir = t.root();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // --depth and --count are refused with --json, because they only shape the printed tree.
  const Case cases[] = {
      {{}, "DIR is missing"},
      {{dir, dir}, "one DIR only"},
      {{dir, "--depth"}, "--depth needs a value"},
      {{dir, "--depth", "x"}, "--depth needs a whole number from 0 to 100000, not `x`"},
      {{dir, "--depth", "-1"}, "--depth needs a whole number"},
      {{dir, "--depth=3x"}, "--depth needs a whole number"},
      {{dir, "--count", "0"}, "--count needs a whole number from 1 to 1000000, not `0`"},
      {{dir, "--count", "2", "--count", "3"}, "--count is given twice"},
      {{dir, "--json", "--csv"}, "only one of --json and --csv"},
      {{dir, "--apparent", "--disk"}, "only one of --apparent and --disk"},
      {{dir, "--json", "--depth", "2"}, "--depth and --count shape the tree"},
      {{dir, "--csv", "--export-ncdu", "-"}, "--export-ncdu - takes stdout"},
      {{dir, "--export-ncdu"}, "--export-ncdu needs a value"},
      {{dir, "--bogus"}, "unknown option --bogus"},
      {{dir, "-d"}, "unknown option -d"},
  };
  for (const auto& c : cases) {
    auto r = explore(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.err;
    EXPECT_EQ(r.out, "");
    // rfind at position 0 returns 0 only when stderr begins with the expected message.
    EXPECT_EQ(r.err.rfind("cindral-cli explore: " + c.err, 0), 0U) << r.err;
  }
}

TEST(CliExplore, FolderThatCannotBeExploredFailsWithStatusOne) {
  TempTree t;
  const std::string file = t.text_file("plain", "x");
  struct Case {
    std::string dir;
    std::string err;
  };
  const Case cases[] = {
      {t.path("missing"),
       "Cannot explore " + t.path("missing") + ": No such file or directory (os error 2)\n"},
      {file, "Cannot explore " + file + ": Not a directory (os error 20)\n"},
  };
  for (const auto& c : cases) {
    auto r = explore({c.dir});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The export's parent folder does not exist, so writing it fails with status 1.
  auto unwritable = explore({t.root(), "--export-ncdu", t.path("missing/export.json")});
  EXPECT_EQ(unwritable.exit_code, 1);
  EXPECT_EQ(unwritable.err, "Cannot write " + t.path("missing/export.json") +
                                ": No such file or directory (os error 2)\n");
}

// Freezes the CLI while its build runs, queues a Ctrl+C and lets it go on: whenever the signal
// lands, the CLI must not die of it, and what it writes must say whether the build finished.
TEST(CliExplore, InterruptStopsTheBuildAndWritesWhatWasFound) {
  TempTree t;
  // 1000 folders with a file each, so the build lasts long enough to be stopped.
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 25; ++j) {
      t.file("d" + std::to_string(i) + "/e" + std::to_string(j) + "/f", 10);
    }
  }
  TempTree files;
  const std::string report = files.path("report.json");
  const std::string ncdu_file = files.path("export.json");
  std::vector<std::string> argv = {cli_path(), "explore",       t.root(),
                                   "--json",   "--export-ncdu", ncdu_file};
  // posix_spawn takes a null-terminated array of pointers into argv's strings, so argv must
  // outlive the call.
  std::vector<char*> args;
  for (auto& a : argv) {
    args.push_back(a.data());
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout goes to the report file.
  posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  bool caught = false;
  // With WNOHANG, waitpid returns 0 while the child is still running.
  while (!caught && waitpid(pid, &status, WNOHANG) == 0) {
    if (sigint_blocked(pid)) {
      kill(pid, SIGSTOP);
      waitpid(pid, &status, WUNTRACED);
      // The child is checked again after it has stopped, because it may have unblocked SIGINT
      // between the first check and SIGSTOP. A SIGINT sent now stays pending until the CLI
      // unblocks it.
      caught = sigint_blocked(pid);
      if (caught) {
        kill(pid, SIGINT);
      }
      kill(pid, SIGCONT);
    }
  }
  // After WUNTRACED, status holds a stop rather than an exit, so the test waits again for the real
  // end.
  if (caught || !WIFEXITED(status)) {
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  if (!caught) {
    GTEST_SKIP() << "the build ended before it could be interrupted";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  std::ifstream in(report);
  const auto doc = Json::parse(in);
  const bool complete = doc["complete"];
  EXPECT_EQ(WEXITSTATUS(status), complete ? 0 : 130);
  // The root is the first entry even in a report that was cut short.
  EXPECT_EQ(doc["entries"][0]["path"], t.root());
  if (access("/usr/bin/ncdu", X_OK) == 0) {
    // ncdu reads the export with -f and writes it back with -o -; status 0 means it accepted the
    // file.
    auto r = run_process({"/usr/bin/ncdu", "--ignore-config", "-0", "-f", ncdu_file, "-o", "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
}

TEST(CliExplore, HelpListsExplore) {
  auto r = run_process({cli_path(), "--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("cindral-cli explore DIR [--depth N] [--count N]"), std::string::npos);
  // A directory may begin with a dash after `--`.
  TempTree t;
  t.dir("-odd");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(t.root());
  // "--" ends the options, so "-odd" is taken as DIR. At depth 0 only the root line prints, named
  // "-odd" as given.
  auto dashed = explore({"--depth", "0", "--", "-odd"});
  // The working folder is put back straight after the run, so the checks below and the tests after
  // run from it.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(dashed.exit_code, 0) << dashed.err;
  EXPECT_NE(dashed.out.find("  -odd\n"), std::string::npos) << dashed.out;
}

} // namespace
} // namespace cindral::test
