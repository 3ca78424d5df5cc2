// The ncdu export as ncdu itself reads it: ncdu imports the file and writes it out again, and that
// must equal ncdu's own export of the same tree, entry by entry (hard links and devices included);
// and its totals, summed as ncdu sums them, equal du's.
#include "support/loop_volume.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::test {
namespace {

using Json = nlohmann::json;

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string full = dir + "/" + name;
    if (access(full.c_str(), X_OK) == 0) {
      return full;
    }
  }
  return "";
}

// Folders closed to other users are only unreadable when the readers are not root.
std::vector<std::string> as_nobody(std::vector<std::string> argv) {
  if (getuid() != 0) {
    return argv;
  }
  std::vector<std::string> out = {find_program("setpriv"), "--reuid=65534", "--regid=65534",
                                  "--clear-groups"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

// ncdu writes names as raw bytes, which JSON readers refuse when they are not UTF-8; each such
// byte becomes its own escape here, the same on both sides of a comparison.
Json parse_ncdu(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      escaped += escape;
    } else {
      escaped.push_back(c);
    }
  }
  return Json::parse(escaped);
}

struct Item {
  std::string kind; // "dir", "file", "notreg", or "excluded:<why>"
  std::uint64_t asize = 0;
  std::uint64_t dsize = 0;
  bool read_error = false;
  std::uint64_t dev = 0; // written where it differs from the folder above (and on the root)
  std::uint64_t ino = 0; // these three only for files with more than one link
  bool hlnkc = false;
  std::uint64_t nlink = 0;
  bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Item& i) {
  return out << i.kind << " asize " << i.asize << " dsize " << i.dsize
             << (i.read_error ? " read error" : "") << " dev " << i.dev << " ino " << i.ino
             << (i.hlnkc ? " hlnkc" : "") << " nlink " << i.nlink;
}

Item item_of(const Json& info, bool dir) {
  Item item;
  item.kind = dir ? "dir" : "file";
  if (info.value("notreg", false)) {
    item.kind = "notreg";
  }
  if (info.contains("excluded")) {
    item.kind = "excluded:" + info["excluded"].get<std::string>();
  }
  item.asize = info.value("asize", std::uint64_t{0});
  item.dsize = info.value("dsize", std::uint64_t{0});
  item.read_error = info.value("read_error", false);
  item.dev = info.value("dev", std::uint64_t{0});
  item.ino = info.value("ino", std::uint64_t{0});
  item.hlnkc = info.value("hlnkc", false);
  item.nlink = info.value("nlink", std::uint64_t{0});
  return item;
}

// Relative path ("" for the root) to what ncdu knows of it; timestamps are left out.
void flatten(const Json& node, const std::string& path, std::map<std::string, Item>& out) {
  const bool dir = node.is_array();
  const Json& info = dir ? node[0] : node;
  const std::string here =
      path == "\x01root" ? "" : (path.empty() ? "" : path + "/") + info["name"].get<std::string>();
  EXPECT_EQ(out.count(here), 0U) << "listed twice: " << here;
  out[here] = item_of(info, dir);
  if (dir) {
    for (std::size_t i = 1; i < node.size(); ++i) {
      flatten(node[i], here, out);
    }
  }
}

struct Export {
  Json document;
  std::map<std::string, Item> items;
  std::string root_name;
};

Export read_export(const std::string& text) {
  Export e;
  e.document = parse_ncdu(text);
  EXPECT_TRUE(e.document.is_array());
  EXPECT_EQ(e.document.size(), 4U);
  EXPECT_EQ(e.document[0], 1);
  e.root_name = e.document[3][0]["name"];
  flatten(e.document[3], "\x01root", e.items);
  return e;
}

class NcduExport : public ::testing::Test {
protected:
  void SetUp() override {
    ncdu_ = find_program("ncdu");
    if (ncdu_.empty()) {
      GTEST_SKIP() << "ncdu is not installed";
    }
  }

  // ncdu's own export of `dir`, staying on dir's file system.
  Export ncdu_scan(const std::string& dir, bool nobody) {
    std::vector<std::string> argv = {ncdu_, "--ignore-config", "-x", "-0", "-o", "-", dir};
    auto r = run_process(nobody ? as_nobody(argv) : argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_export(r.out);
  }

  // Our export of `dir`, then ncdu's import of it written out again.
  Export ours_through_ncdu(const std::string& dir, bool nobody, std::string* raw = nullptr) {
    std::vector<std::string> argv = {cli_path(), "explore", dir, "--export-ncdu", "-"};
    auto ours = run_process(nobody ? as_nobody(argv) : argv);
    EXPECT_EQ(ours.exit_code, 0) << ours.err;
    EXPECT_EQ(ours.err, "");
    if (raw != nullptr) {
      *raw = ours.out;
    }
    const std::string file = files_.path("export.json");
    std::ofstream(file, std::ios::binary) << ours.out;
    auto again = run_process({ncdu_, "--ignore-config", "-0", "-f", file, "-o", "-"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.err, "");
    return read_export(again.out);
  }

  std::string ncdu_;
  TempTree files_;
};

void expect_same_items(const Export& ours, const Export& theirs) {
  EXPECT_EQ(ours.root_name, theirs.root_name);
  for (const auto& [path, item] : theirs.items) {
    const auto it = ours.items.find(path);
    if (it == ours.items.end()) {
      ADD_FAILURE() << "missing from ours: " << path;
    } else {
      EXPECT_EQ(it->second, item) << path;
    }
  }
  for (const auto& [path, item] : ours.items) {
    EXPECT_EQ(theirs.items.count(path), 1U) << "only in ours: " << path << " " << item;
  }
}

TEST_F(NcduExport, NcduReadsItAsTheSameTreeItScansItself) {
  TempTree t;
  ASSERT_EQ(chmod(t.root().c_str(), 0755), 0);
  t.text_file("docs/report.txt", std::string(12345, 'r'));
  t.text_file("docs/deeper/still/notes", "n");
  t.file("media/sparse.img", 40'000'000);
  t.text_file("media/clip", std::string(70000, 'c'));
  t.dir("empty");
  t.symlink("docs/report.txt", "link");
  ASSERT_EQ(mkfifo(t.path("pipe").c_str(), 0644), 0);
  const std::string names[] = {"quote\"d",  "back\\slash", "line\nbreak", "ctl\x01x",     "del\x7f",
                               "tab\there", "caf\xe9",     "caf\xc3\xa9", "sp ace, comma"};
  for (const auto& name : names) {
    t.text_file("names/" + name, name);
  }
  t.text_file("links/first", std::string(9000, 'h'));
  ASSERT_EQ(link(t.path("links/first").c_str(), t.path("links/second").c_str()), 0);
  t.text_file("closed/inside/secret", "s");
  ASSERT_EQ(chmod(t.path("closed").c_str(), 0700), 0);

  std::string raw;
  const auto ours = ours_through_ncdu(t.root(), true, &raw);
  const auto theirs = ncdu_scan(t.root(), true);
  expect_same_items(ours, theirs);
  EXPECT_EQ(theirs.items.at("closed"),
            (Item{"dir", theirs.items.at("closed").asize, theirs.items.at("closed").dsize, true}))
      << "the fixture must show an unreadable folder";
  EXPECT_NE(raw.find("\"caf\xe9\""), std::string::npos) << "bytes written as they are";
}

TEST_F(NcduExport, MountPointIsExcludedAsNcduExcludesIt) {
  TempTree t;
  t.text_file("home/f", "data");
  LoopVolume volume(t, "home/volume");
  REQUIRE_MOUNTED(volume);
  t.text_file("home/volume/inside", "not ours");
  const auto ours = ours_through_ncdu(t.path("home"), false);
  const auto theirs = ncdu_scan(t.path("home"), false);
  expect_same_items(ours, theirs);
  ASSERT_EQ(theirs.items.count("volume"), 1U);
  EXPECT_EQ(theirs.items.at("volume").kind.rfind("excluded:", 0), 0U);
}

struct Totals {
  std::uint64_t asize = 0;
  std::uint64_t dsize = 0;
};

// Adds up an export as ncdu does: every entry's own sizes, and a file marked "hlnkc" once per
// device and inode, its device the nearest one written on it or above it.
void add_up(const Json& node, std::uint64_t dev,
            std::set<std::pair<std::uint64_t, std::uint64_t>>& seen, Totals& totals) {
  const bool dir = node.is_array();
  const Json& info = dir ? node[0] : node;
  dev = info.value("dev", dev);
  const bool once =
      !info.value("hlnkc", false) || seen.insert({dev, info["ino"].get<std::uint64_t>()}).second;
  if (once) {
    totals.asize += info.value("asize", std::uint64_t{0});
    totals.dsize += info.value("dsize", std::uint64_t{0});
  }
  for (std::size_t i = 1; dir && i < node.size(); ++i) {
    add_up(node[i], dev, seen, totals);
  }
}

Totals totals_of(const std::string& export_text) {
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  Totals totals;
  add_up(parse_ncdu(export_text)[3], 0, seen, totals);
  return totals;
}

std::uint64_t ncdu_du_bytes(const std::string& dir, const char* unit) {
  const auto r = run_process({"/usr/bin/du", "-s", unit, dir});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return std::stoull(r.out);
}

// One file under three names in three folders, one more whose other name lies outside the tree,
// a sparse image: each counted once, as du counts them.
TEST(NcduExportTotals, HardLinksAcrossFoldersCountOnceAsDuCountsThem) {
  TempTree t, outside;
  t.text_file("a/shared.bin", std::string(300000, 's'));
  t.dir("b/c");
  for (const char* name : {"b/again.bin", "b/c/third.bin"}) {
    ASSERT_EQ(link(t.path("a/shared.bin").c_str(), t.path(name).c_str()), 0) << name;
  }
  t.text_file("d/half-outside.txt", std::string(50000, 'h'));
  ASSERT_EQ(link(t.path("d/half-outside.txt").c_str(), outside.path("other-name").c_str()), 0);
  t.file("e/disk.img", 30'000'000);
  t.text_file("e/plain", std::string(12345, 'p'));

  const auto ours = run_process({cli_path(), "explore", t.root(), "--export-ncdu", "-"});
  ASSERT_EQ(ours.exit_code, 0) << ours.err;
  const Totals totals = totals_of(ours.out);
  EXPECT_EQ(totals.asize, ncdu_du_bytes(t.root(), "-b"));
  EXPECT_EQ(totals.dsize, ncdu_du_bytes(t.root(), "-B1"));

  Export exported = read_export(ours.out);
  for (const char* name : {"a/shared.bin", "b/again.bin", "b/c/third.bin"}) {
    const Item& item = exported.items.at(name);
    EXPECT_TRUE(item.hlnkc) << name;
    EXPECT_EQ(item.nlink, 3U) << name;
    EXPECT_EQ(item.ino, exported.items.at("a/shared.bin").ino) << name;
  }
  EXPECT_EQ(exported.items.at("d/half-outside.txt").nlink, 2U);
  EXPECT_FALSE(exported.items.at("e/plain").hlnkc);
  struct stat root {};
  ASSERT_EQ(stat(t.root().c_str(), &root), 0);
  EXPECT_EQ(exported.items.at("").dev, root.st_dev);
}

} // namespace
} // namespace cindral::test
