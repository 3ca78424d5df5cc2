// ncdu exports read back as an explore index: hand-written files for each rule of the format,
// malformed ones for the place their error names, gzip, the bounds, and the exports that ncdu,
// gdu and our own CLI write of a fixture tree, compared with the index built from the tree.
#include "core/history_changes.hpp"
#include "core/ncdu_import.hpp"
#include "core/path_text.hpp"
#include "core/size_tree.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace cindral {
namespace {

using core::EntryId;
using core::ExploreIndex;
using core::IndexKind;
using core::IndexMark;

// `text` as gzip, cut into `members` members one after another (as `cat a.gz b.gz` makes).
std::string gzip_of(const std::string& text, int members = 1) {
  std::string out;
  const std::size_t step = text.size() / static_cast<std::size_t>(members) + 1;
  for (std::size_t at = 0; at < text.size(); at += step) {
    const std::string part = text.substr(at, step);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string member(deflateBound(&z, static_cast<uLong>(part.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    z.avail_in = static_cast<uInt>(part.size());
    z.next_out = reinterpret_cast<Bytef*>(member.data());
    z.avail_out = static_cast<uInt>(member.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    member.resize(member.size() - z.avail_out);
    deflateEnd(&z);
    out += member;
  }
  return out;
}

class NcduImport : public ::testing::Test {
protected:
  // Writes `bytes` to a file of the fixture and imports it.
  core::Result<core::ImportedTree> import_bytes(const std::string& bytes,
                                                const core::ImportLimits& limits = {}) {
    file_ = files_.text_file("export.json", bytes);
    return core::import_ncdu(file_, limits);
  }

  test::TempTree files_;
  std::string file_;
};

EntryId entry_at(const ExploreIndex& index, const std::string& below) {
  std::string native = below;
  for (char& c : native) {
    c = c == '/' ? core::kSeparator : c;
  }
  const auto found =
      index.find(below.empty() ? index.root_path() : core::join_path(index.root_path(), native));
  EXPECT_TRUE(found.has_value()) << below;
  return found.value_or(0);
}

// Every entry is found again by its path, below a parent with a smaller id, among its parent's
// children: the shape every reader of an index relies on.
void expect_index_shape(const ExploreIndex& index) {
  for (EntryId id = 1; id < index.size(); ++id) {
    const EntryId parent = index.entry(id).parent;
    ASSERT_LT(parent, id);
    const auto& folder = index.folder(parent);
    EXPECT_GE(id, folder.first_child);
    EXPECT_LT(id, folder.first_child + folder.child_count);
    EXPECT_EQ(index.find(index.path(id)), id) << index.path(id);
  }
}

const char kHandWritten[] =
    "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1700000000},\n"
    "[{\"name\":\"/srv/data\",\"asize\":4096,\"dsize\":4096,\"dev\":7},\n"
    "{\"name\":\"notes.txt\",\"asize\":100,\"dsize\":4096,\"mtime\":1690000000},\n"
    "[{\"name\":\"photos\",\"asize\":4096,\"dsize\":4096},\n"
    " {\"name\":\"a.jpg\",\"asize\":5000,\"dsize\":8192},\n"
    " [{\"name\":\"empty\",\"asize\":4096,\"dsize\":4096}],\n"
    " {\"name\":\"twin\",\"asize\":3000,\"dsize\":4096,\"ino\":55,\"hlnkc\":true,\"nlink\":2}],\n"
    "[{\"name\":\".cache\",\"asize\":4096,\"dsize\":4096},{\"name\":\"blob.mp4\",\"asize\":10,"
    "\"dsize\":4096}],\n"
    "{\"name\":\"twin2\",\"asize\":3000,\"dsize\":4096,\"ino\":55,\"hlnkc\":true,\"nlink\":2},\n"
    "{\"name\":\"link\",\"asize\":9,\"notreg\":true,\"mode\":41471},\n"
    "{\"name\":\"fifo\",\"notreg\":true},\n"
    "{\"name\":\"mnt\",\"excluded\":\"otherfs\"},\n"
    "{\"name\":\"skip\",\"excluded\":\"pattern\"},\n"
    "[{\"name\":\"locked\",\"asize\":4096,\"dsize\":4096,\"read_error\":true}],\n"
    "{\"name\":\"caf\xe9 \\\"q\\\" \\u00e9\\t\\ud83d\\ude00\",\"asize\":1,\"dsize\":0,\"uid\":0,"
    "\"extra\":{\"nested\":[1,2.5e3,null,\"x\"],\"more\":{}}}\n"
    "]]\n";

TEST_F(NcduImport, a_hand_written_export_becomes_a_complete_tree_marked_as_from_a_file) {
  const auto imported = import_bytes(kHandWritten);
  ASSERT_TRUE(imported.ok()) << imported.error().text;
  const ExploreIndex& index = imported.value().index;
  EXPECT_TRUE(index.complete());
  EXPECT_TRUE(index.from_file());
  EXPECT_EQ(imported.value().time, 1700000000);
  EXPECT_EQ(index.root_path(), "/srv/data");
  EXPECT_EQ(index.root_device(), 7U);
  ASSERT_EQ(index.size(), 15U);
  expect_index_shape(index);

  // Folders' own sizes summed with everything below; the file with two names counted once, at
  // the name whose path sorts first.
  const auto& root = index.entry(index.root());
  EXPECT_EQ(std::uint64_t{root.size}, 28600U);
  EXPECT_EQ(std::uint64_t{root.disk}, 40960U);
  EXPECT_EQ(index.folder(index.root()).items, 14U);
  const EntryId photos = entry_at(index, "photos");
  EXPECT_EQ(std::uint64_t{index.entry(photos).size}, 4096U + 5000 + 4096 + 3000);
  EXPECT_EQ(index.folder(photos).items, 3U);
  EXPECT_FALSE(index.entry(entry_at(index, "photos/twin")).counted_elsewhere);
  EXPECT_TRUE(index.entry(entry_at(index, "twin2")).counted_elsewhere);
  const auto link = index.linked_file(entry_at(index, "twin2"));
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->device, 7U);
  EXPECT_EQ(link->inode, 55U);
  EXPECT_EQ(link->links, 2U);

  struct Kind {
    const char* path;
    IndexKind kind;
    IndexMark mark;
  };
  const std::vector<Kind> kinds = {
      {"notes.txt", IndexKind::File, IndexMark::None},
      {"photos/empty", IndexKind::Folder, IndexMark::None},
      {"link", IndexKind::Symlink, IndexMark::None},
      {"fifo", IndexKind::Other, IndexMark::None},
      {"mnt", IndexKind::Folder, IndexMark::MountPoint},
      {"skip", IndexKind::Folder, IndexMark::Excluded},
      {"locked", IndexKind::Folder, IndexMark::Unreadable},
  };
  for (const Kind& k : kinds) {
    const auto& e = index.entry(entry_at(index, k.path));
    EXPECT_EQ(e.kind, k.kind) << k.path;
    EXPECT_EQ(e.mark, k.mark) << k.path;
  }
  EXPECT_EQ(index.folder(entry_at(index, "photos/empty")).child_count, 0U);
  EXPECT_EQ(index.entry(entry_at(index, "notes.txt")).modified, 1690000000);
  EXPECT_EQ(index.entry(entry_at(index, "photos/a.jpg")).group, core::type_group_of("a.jpg"));
  EXPECT_EQ(index.entry(entry_at(index, ".cache/blob.mp4")).group, core::TypeGroup::Cache);
  // Raw bytes kept as they are, escapes decoded (a surrogate pair into one character).
  entry_at(index, "caf\xe9 \"q\" \xc3\xa9\t\xf0\x9f\x98\x80");
}

TEST_F(NcduImport, a_gdu_export_counts_a_linked_file_at_the_name_it_left_without_an_inode) {
  const auto imported =
      import_bytes("[1,2,{\"progname\":\"gdu\",\"progver\":\"5.22\",\"timestamp\":5},\n"
                   "[{\"name\":\"/r\",\"mtime\":1},\n"
                   "[{\"name\":\"z\"},{\"name\":\"h\",\"asize\":100000,\"dsize\":102400}],\n"
                   "[{\"name\":\"y\"},{\"name\":\"g\",\"asize\":100000,\"dsize\":102400,\"ino\":9,"
                   "\"hlnkc\":true}]]]\n");
  ASSERT_TRUE(imported.ok()) << imported.error().text;
  const ExploreIndex& index = imported.value().index;
  EXPECT_EQ(std::uint64_t{index.entry(index.root()).disk}, 102400U);
  EXPECT_EQ(std::uint64_t{index.entry(entry_at(index, "z")).disk}, 102400U);
  EXPECT_EQ(std::uint64_t{index.entry(entry_at(index, "y")).disk}, 0U);
}

struct Malformed {
  const char* what;
  std::string text;
  std::uint64_t line;
  std::uint64_t column;
  const char* says;
};

TEST_F(NcduImport, a_bad_file_is_refused_naming_the_line_and_column) {
  const std::string head = "[1,2,{},\n[{\"name\":\"/r\"},\n";
  const std::vector<Malformed> cases = {
      {"an empty file", "", 1, 1, "expected '[' opening an ncdu JSON export"},
      {"ncdu's binary export", "\xbf\x6e\x63\x64\x75\x45\x58\x31", 1, 1, "found byte 0xbf"},
      {"another major version", "[2,0,{},[{\"name\":\"/\"}]]", 1, 2, "format version 2"},
      {"a root that is no folder", "[1,2,{},{\"name\":\"/r\"}]", 1, 9, "root is not a folder"},
      {"a negative size", head + "{\"name\":\"a\",\"asize\":-5}]]", 3, 21, "negative"},
      {"a fraction for a size", head + "{\"name\":\"a\",\"asize\":1.5}]]", 3, 21, "fraction"},
      {"a missing comma", "[1,2,{},\n[{\"name\":\"/r\"}\n{\"name\":\"a\"}]]", 3, 1,
       "expected ',' or ']' after an entry, found '{'"},
      {"a name with a slash", head + "{\"name\":\"a/b\"}]]", 3, 1, "no file can be named"},
      {"a name that is a dot-dot", head + "{\"name\":\"..\"}]]", 3, 1, "no file can be named"},
      {"an entry without a name", head + "  {\"asize\":1}]]", 3, 3, "without a name"},
      {"a string that never ends", "[1,2,{},\n[{\"name\":\"/r", 2, 10, "never ends"},
      {"a control byte in a string", head + "{\"name\":\"a\x01z\"}]]", 3, 11, "control character"},
      {"an unknown escape", head + "{\"name\":\"a\\qz\"}]]", 3, 11, "unknown escape"},
      {"a lone surrogate", head + "{\"name\":\"\\udc00\"}]]", 3, 10, "surrogate"},
      {"a cut-off file", head + "[{\"name\":\"a\"}", 3, 14, "found the end of the text"},
      {"text after the end", head + "{\"name\":\"a\"}]]\n]", 4, 1, "after the end"},
      {"a wrong literal", head + "{\"name\":\"a\",\"hlnkc\":yes}]]", 3, 21, "true or false"},
      {"a bad value in an unknown field", head + "{\"name\":\"a\",\"x\":[1,}]]", 3, 20,
       "expected a value"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.what);
    const auto imported = import_bytes(c.text);
    ASSERT_FALSE(imported.ok());
    const std::string& error = imported.error().text;
    const std::string where =
        file_ + ": line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": ";
    EXPECT_EQ(error.substr(0, where.size()), where) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST_F(NcduImport, a_file_that_cannot_be_read_gives_the_systems_reason) {
  const std::string missing = files_.path("nothing-here.json");
  const auto imported = core::import_ncdu(missing);
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error().text.substr(0, missing.size() + 2), missing + ": ");
  EXPECT_NE(imported.error().text.find("(os error "), std::string::npos);
}

TEST_F(NcduImport, gzip_in_one_member_or_several_reads_as_the_plain_text) {
  const auto plain = import_bytes(kHandWritten);
  ASSERT_TRUE(plain.ok());
  for (const int members : {1, 3}) {
    SCOPED_TRACE(members);
    const auto zipped = import_bytes(gzip_of(kHandWritten, members));
    ASSERT_TRUE(zipped.ok()) << zipped.error().text;
    const ExploreIndex& index = zipped.value().index;
    ASSERT_EQ(index.size(), plain.value().index.size());
    for (EntryId id = 0; id < index.size(); ++id) {
      EXPECT_EQ(index.path(id), plain.value().index.path(id));
      EXPECT_EQ(std::uint64_t{index.entry(id).disk},
                std::uint64_t{plain.value().index.entry(id).disk});
    }
  }
  const std::string whole = gzip_of(kHandWritten);
  const auto cut = import_bytes(whole.substr(0, whole.size() / 2));
  ASSERT_FALSE(cut.ok());
  EXPECT_NE(cut.error().text.find("gzip"), std::string::npos) << cut.error().text;
  std::string damaged = whole;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  damaged[damaged.size() / 2 + 1] = static_cast<char>(damaged[damaged.size() / 2 + 1] ^ 0x55);
  const auto broken = import_bytes(damaged);
  ASSERT_FALSE(broken.ok());
}

// Folders nested `depth` deep below the root, each holding the next.
std::string nested_export(int depth) {
  std::string text = "[1,2,{},\n[{\"name\":\"/r\"}";
  for (int i = 0; i < depth; ++i) {
    text += ",[{\"name\":\"d\"}";
  }
  text.append(static_cast<std::size_t>(depth) + 1, ']');
  return text + "]";
}

TEST_F(NcduImport, depth_entries_and_length_are_bounded) {
  // A folder as deep as allowed is read; one more level is refused where it starts. Each level
  // is 14 bytes of line 2, level k's object at column 3 + 14k.
  core::ImportLimits limits;
  limits.max_depth = 100;
  ASSERT_TRUE(import_bytes(nested_export(100), limits).ok());
  auto deep = import_bytes(nested_export(101), limits);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().text, file_ + ": line 2, column " + std::to_string(3 + 14 * 101) +
                                   ": folders nested deeper than 100");
  // The default bound against a bomb far deeper than the stack could follow by recursion.
  deep = import_bytes(nested_export(200'000));
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().text.find("nested deeper than 4096"), std::string::npos);
  const std::string values_bomb = "[1,2,{\"x\":" + std::string(200'000, '[') +
                                  std::string(200'000, ']') + "},[{\"name\":\"/\"}]]";
  deep = import_bytes(values_bomb);
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().text.find("nested deeper than 4096"), std::string::npos);

  limits = {};
  limits.max_entries = 14;
  auto many = import_bytes(kHandWritten, limits);
  ASSERT_FALSE(many.ok());
  EXPECT_NE(many.error().text.find("more than 14 entries"), std::string::npos);

  limits = {};
  limits.max_bytes = 200;
  for (const std::string& form : {std::string(kHandWritten), gzip_of(kHandWritten)}) {
    const auto long_text = import_bytes(form, limits);
    ASSERT_FALSE(long_text.ok());
    EXPECT_NE(long_text.error().text.find("longer than the 200 bytes"), std::string::npos)
        << long_text.error().text;
  }
}

TEST_F(NcduImport, a_stop_asked_for_ends_the_import_without_a_tree) {
  const std::string file = files_.text_file("e.json", kHandWritten);
  core::IndexProgress progress;
  progress.stop = true;
  const auto imported = core::import_ncdu(file, {}, progress);
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error().text, "The import of " + file + " was stopped");
}

// A small tree of each kind of entry; hard links and odd names where the system makes them.
void make_import_fixture(test::TempTree& t) {
  t.text_file("docs/report.txt", std::string(12345, 'r'));
  t.text_file("docs/deeper/still/notes", "n");
  t.file("media/sparse.img", 40'000'000);
  t.file("media/large/disc.iso", 60'000'000); // a large file of the size trees
  t.text_file("media/clip", std::string(70000, 'c'));
  t.text_file(".cache/thumb.png", std::string(5000, 't'));
  t.dir("empty");
#ifndef _WIN32
  t.symlink("docs/report.txt", "link");
  EXPECT_EQ(::link(t.path("media/clip").c_str(), t.path("docs/clip-again").c_str()), 0);
  for (const std::string name : {"quote\"d", "back\\slash", "line\nbreak", "ctl\x01x"}) {
    t.text_file("names/" + name, name);
  }
#endif
}

ExploreIndex build_live(const std::string& root) {
  core::IndexProgress progress;
  auto built = core::build_index(root, {}, progress);
  EXPECT_TRUE(built.ok());
  return built.ok() ? std::move(built).value() : ExploreIndex();
}

struct Compared {
  // Whether the export gives modes (ncdu -e): without them a link is only "not a regular file",
  // which reads as Other.
  bool modes = false;
  bool folder_sizes = true; // folders' totals (gdu writes no folder's own size)
  bool modified = false;    // only ncdu -e writes times
  bool links = true;        // which name of a linked file carries its bytes
};

// Every entry of the live index is in the import with the same facts, and nothing more is.
void expect_same_as_live(const ExploreIndex& live, const ExploreIndex& imported,
                         const Compared& what) {
  EXPECT_EQ(imported.root_path(), live.root_path());
  EXPECT_EQ(imported.size(), live.size());
  expect_index_shape(imported);
  for (EntryId id = 0; id < live.size(); ++id) {
    const std::string path = live.path(id);
    SCOPED_TRACE(path);
    const auto found = imported.find(path);
    ASSERT_TRUE(found.has_value());
    const auto& want = live.entry(id);
    const auto& got = imported.entry(*found);
    const bool told_apart = what.modes || want.kind != IndexKind::Symlink;
    EXPECT_EQ(got.kind, told_apart ? want.kind : IndexKind::Other);
    EXPECT_EQ(got.mark, want.mark);
    if (want.kind != IndexKind::Folder || what.folder_sizes) {
      // A folder's group is the one holding most of its bytes, so it follows its totals.
      EXPECT_EQ(got.group, want.group);
      EXPECT_EQ(std::uint64_t{got.size}, std::uint64_t{want.size});
      EXPECT_EQ(std::uint64_t{got.disk}, std::uint64_t{want.disk});
    }
    if (want.kind != IndexKind::Folder && what.links) {
      EXPECT_EQ(got.counted_elsewhere, want.counted_elsewhere);
    }
    if (what.modified) {
      EXPECT_EQ(got.modified, want.modified);
    }
  }
}

// The import's size tree, every folder kept, is the live index's: compared, nothing changed.
void expect_same_size_tree(const ExploreIndex& live, const ExploreIndex& imported) {
  const core::SizeTree before = core::size_tree_of(live, 0, {}, false);
  const core::SizeTree after = core::size_tree_of(imported, 0, {}, false);
  EXPECT_EQ(after.folders.size(), before.folders.size());
  EXPECT_EQ(after.apparent, before.apparent);
  EXPECT_EQ(after.disk, before.disk);
  EXPECT_EQ(after.entries, before.entries);
  ASSERT_EQ(after.large_files.size(), 1U);
  EXPECT_EQ(after.large_files[0].path, "media/large/disc.iso");
  const core::TreeChanges changes = core::compare_trees(before, after, UINT32_MAX);
  for (const auto& change : changes.changes) {
    ADD_FAILURE() << change.path << " " << core::change_status_name(change.status) << " "
                  << change.disk_delta;
  }
  EXPECT_TRUE(changes.new_large_files.empty());
}

// The files' bytes, each counted once: what a tree without folders' own sizes adds up to.
std::uint64_t counted_file_disk(const ExploreIndex& index) {
  std::uint64_t sum = 0;
  for (EntryId id = 0; id < index.size(); ++id) {
    const auto& e = index.entry(id);
    sum += e.kind != IndexKind::Folder && !e.counted_elsewhere ? std::uint64_t{e.disk} : 0;
  }
  return sum;
}

std::string import_tool(const std::string& name) {
#ifdef _WIN32
  (void)name;
  return ""; // the tools whose exports are read run on Unix systems
#else
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return "";
#endif
}

TEST_F(NcduImport, our_own_export_reads_back_as_the_index_it_was_written_from) {
  test::TempTree t;
  make_import_fixture(t);
  const std::string file = files_.path("ours.json");
  const auto run =
      test::run_process({test::cli_path(), "explore", t.root(), "--export-ncdu", file});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const ExploreIndex live = build_live(t.root());
  const auto imported = core::import_ncdu(file);
  ASSERT_TRUE(imported.ok()) << imported.error().text;
  expect_same_as_live(live, imported.value().index, {});
  EXPECT_EQ(imported.value().index.folder(0).items, live.folder(0).items);
  expect_same_size_tree(live, imported.value().index);
}

TEST_F(NcduImport, ncdus_own_export_reads_as_the_index_of_the_same_tree) {
  const std::string ncdu = import_tool("ncdu");
  if (ncdu.empty()) {
    GTEST_SKIP() << "ncdu is not installed";
  }
  test::TempTree t;
  make_import_fixture(t);
  const std::string file = files_.path("ncdu.json");
  // -e writes times and modes, so links are told from other special files.
  const auto run =
      test::run_process({ncdu, "--ignore-config", "-x", "-e", "-0", "-o", file, t.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const ExploreIndex live = build_live(t.root());
  const auto imported = core::import_ncdu(file);
  ASSERT_TRUE(imported.ok()) << imported.error().text;
  expect_same_as_live(live, imported.value().index, {.modes = true, .modified = true});
  expect_same_size_tree(live, imported.value().index);
}

TEST_F(NcduImport, gdus_export_reads_with_each_files_bytes_counted_once) {
  const std::string gdu = import_tool("gdu");
  if (gdu.empty()) {
    GTEST_SKIP() << "gdu is not installed";
  }
  test::TempTree t;
  make_import_fixture(t);
  const std::string file = files_.path("gdu.json");
  const auto run = test::run_process({gdu, "--no-color", "-n", "-o", file, t.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const ExploreIndex live = build_live(t.root());
  const auto imported = core::import_ncdu(file);
  ASSERT_TRUE(imported.ok()) << imported.error().text;
  const ExploreIndex& index = imported.value().index;
  // gdu leaves folders' own sizes out, and which name of a linked file it counts is its own
  // walk's choice.
  expect_same_as_live(live, index, {.folder_sizes = false, .links = false});
  EXPECT_EQ(std::uint64_t{index.entry(index.root()).disk}, counted_file_disk(live));
}

} // namespace
} // namespace cindral
