// The duplicate verification on small fixture trees: what each stage tells apart, which files are
// candidates at all, hard links, files that change while they are read, a stop, and the check
// made right before a copy is removed.
#include "core/duplicate_scan.hpp"
#include "core/path_text.hpp"
#include "support/temp_tree.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using cindral::core::confirm_identical;
using cindral::core::DuplicateScanOptions;
using cindral::core::DuplicateScanProgress;
using cindral::core::DuplicateScanResult;
using cindral::core::DuplicateStage;
using cindral::core::find_verified_duplicates;
using cindral::test::TempTree;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

// Bytes that differ from one offset to the next and from one seed to the next, so a shifted or
// truncated copy never passes for the original.
std::string content(std::uint64_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  // For seed 0 the +1 still starts the state at 1. A zero state would stay zero through the shifts
  // and give all-zero bytes.
  std::uint32_t x = seed * 2654435761U + 1;
  for (char& c : bytes) {
    // Three xorshift steps per byte; each byte takes the low 8 bits of the state.
    x ^= x << 13U;
    x ^= x >> 17U;
    x ^= x << 5U;
    c = static_cast<char>(x);
  }
  return bytes;
}

// Passes a local progress when the caller gives none. A failed scan records a test failure and
// returns an empty result, so the checks that follow fail plainly instead of calling value() on an
// error.
DuplicateScanResult scan_duplicates(const std::string& root, DuplicateScanOptions options = {},
                                    DuplicateScanProgress* progress = nullptr) {
  DuplicateScanProgress own;
  auto result = find_verified_duplicates(root, options, progress ? *progress : own);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().text);
  return result.ok() ? result.value() : DuplicateScanResult{};
}

// Options that differ from the defaults only in the minimum size.
DuplicateScanOptions from(std::uint64_t min_size) {
  DuplicateScanOptions options;
  options.min_size = min_size;
  return options;
}

// Each group as its copies' paths relative to the tree, in the result's order, with '/' between
// names as the cases write them (Windows paths have '\' there).
std::vector<std::vector<std::string>> groups_of(const DuplicateScanResult& result,
                                                const TempTree& tree) {
  std::vector<std::vector<std::string>> out;
  for (const auto& group : result.groups) {
    auto& paths = out.emplace_back();
    for (const auto& copy : group.copies) {
      // Cuts off the root and the one separator after it, so every copy path must start with
      // tree.root() followed by a separator.
      std::string relative = copy.path.substr(tree.root().size() + 1);
      std::replace(relative.begin(), relative.end(), cindral::core::kSeparator, '/');
      paths.push_back(std::move(relative));
    }
  }
  return out;
}

using ScanGroups = std::vector<std::vector<std::string>>;

// Three files of one size: "a" and "c" equal, "b" a copy of "a" with one byte changed.
TEST(DuplicateScan, EachStageTellsApartFilesThatDifferOnlyThere) {
  struct Case {
    const char* where;
    std::uint64_t size;
    // The single byte flipped in "b"; "a" and "c" stay equal.
    std::uint64_t offset;
  };
  // small is 3 × 4096 + 100 = 12388 bytes, so the offsets hit byte 0, 4095, the last byte 12387,
  // 8292 (the start of the last 4096) and 6194 (the middle). large is 3145735 bytes, with its
  // change at 2097155.
  const std::uint64_t small = 3 * 4096 + 100;
  const std::uint64_t large = 3 * kMiB + 7;
  const Case cases[] = {
      {"first block", small, 0},         {"first block's end", small, 4095},
      {"last block", small, small - 1},  {"last block's start", small, small - 4096},
      {"middle", small, small / 2},      {"middle past the first read buffer", large, 2 * kMiB + 3},
      {"within two blocks", 6000, 4500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    TempTree t;
    const std::string bytes = content(c.size, 1);
    std::string changed = bytes;
    // XOR with 0x01 flips the lowest bit, so the changed byte always differs from the original.
    changed[c.offset] = static_cast<char>(changed[c.offset] ^ 0x01);
    t.text_file("a", bytes);
    t.text_file("b", changed);
    t.text_file("c", bytes);
    const auto result = scan_duplicates(t.root(), from(1));
    EXPECT_EQ(groups_of(result, t), (ScanGroups{{"a", "c"}}));
    // All three files share one size, so all three are candidates, though only two are grouped.
    EXPECT_EQ(result.candidates, 3U);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.skipped, 0U);
  }
}

TEST(DuplicateScan, EqualContentOfManySizesIsOneGroupPerSize) {
  // Sizes just below, at and just above multiples of 4096 and of one MiB, plus the one- and
  // two-byte cases.
  const std::uint64_t sizes[] = {1,    2,    4095,     4096,     4097,        8191,
                                 8192, 8193, kMiB - 1, kMiB + 1, 3 * kMiB + 5};
  TempTree t;
  std::uint32_t seed = 10;
  ScanGroups expected;
  for (const std::uint64_t size : sizes) {
    const std::string dir = std::to_string(size);
    const std::string bytes = content(size, seed++);
    t.text_file(dir + "/copy1", bytes);
    t.text_file(dir + "/copy2", bytes);
    std::string other = bytes;
    // Flips the top bit of the middle byte; for size 1 that is byte 0, so even a one-byte "other"
    // differs.
    other[size / 2] = static_cast<char>(other[size / 2] ^ 0x80);
    t.text_file(dir + "/other", other);
    // Inserting at the front makes the expected order largest size first. Each group has two
    // copies, so its waste equals its size.
    expected.insert(expected.begin(), {dir + "/copy1", dir + "/copy2"});
  }
  DuplicateScanProgress progress;
  const auto result = scan_duplicates(t.root(), from(1), &progress);
  // Largest waste first: here that is the largest size first.
  EXPECT_EQ(groups_of(result, t), expected);
  for (const auto& group : result.groups) {
    EXPECT_EQ(group.wasted(), group.size);
  }
  // Every file was seen to the end and the estimate came down to exactly what was read.
  EXPECT_EQ(progress.files_hashed.load(), progress.files.load());
  EXPECT_EQ(progress.bytes_hashed.load(), progress.bytes_to_hash.load());
  EXPECT_EQ(progress.current_file(), "");
}

TEST(DuplicateScan, EmptyFilesAndFilesBelowTheMinimumAreNoCandidates) {
  TempTree t;
  t.file("empty1");
  t.file("empty2");
  t.file("sub/empty3");
  t.text_file("small1", "abc");
  t.text_file("small2", "abc");
  // A minimum of 0 behaves like 1: empty files are never candidates, even when the minimum would
  // let them in.
  for (const std::uint64_t min_size : {0, 1}) {
    const auto result = scan_duplicates(t.root(), from(min_size));
    EXPECT_EQ(groups_of(result, t), (ScanGroups{{"small1", "small2"}}));
    EXPECT_EQ(result.candidates, 2U);
  }
  // A minimum of 4 leaves out the 3-byte files. With nothing to compare, the scan still reports
  // itself complete.
  const auto above = scan_duplicates(t.root(), from(4));
  EXPECT_TRUE(above.groups.empty());
  EXPECT_EQ(above.candidates, 0U);
  EXPECT_TRUE(above.complete);
}

TEST(DuplicateScan, HardLinksOfOneFileAreNoGroup) {
  TempTree t;
  t.text_file("z/original", content(10000, 3));
  t.dir("a");
  // Two names of one file count as a single candidate, so they form no group.
  fs::create_hard_link(t.path("z/original"), t.path("a/link"));
  const auto alone = scan_duplicates(t.root(), from(1));
  EXPECT_TRUE(alone.groups.empty());
  EXPECT_EQ(alone.candidates, 1U);

  // A real copy makes a group of two files, the linked one under the name that sorts first.
  t.text_file("b/copy", content(10000, 3));
  const auto result = scan_duplicates(t.root(), from(1));
  // The linked file appears under "a/link", the name that sorts first, and reports two links;
  // "b/copy" has one.
  EXPECT_EQ(groups_of(result, t), (ScanGroups{{"a/link", "b/copy"}}));
  ASSERT_EQ(result.groups.size(), 1U);
  EXPECT_EQ(result.groups[0].copies[0].links, 2U);
  EXPECT_EQ(result.groups[0].copies[1].links, 1U);
  // The waste is one copy's 10000 bytes, since the group holds two distinct files.
  EXPECT_EQ(result.groups[0].wasted(), 10000U);
}

TEST(DuplicateScan, LinksAreNeverFollowed) {
  TempTree outside;
  outside.text_file("target", content(5000, 4));
  outside.text_file("folder/inner", content(5000, 4));
  TempTree t;
  t.text_file("real", content(5000, 4));
  // Links to a file and a folder outside the tree, and one to "real" inside it. None are followed,
  // so "real" is the only candidate. The skip test checks the folder link, which is the one
  // systems most often cannot make.
  t.symlink(outside.path("target"), "file_link");
  t.symlink(outside.path("folder"), "folder_link");
  t.symlink("real", "link_to_real");
  if (!t.exists("folder_link")) {
    GTEST_SKIP() << "this system made no symbolic link (Wine cannot)";
  }
  const auto result = scan_duplicates(t.root(), from(1));
  EXPECT_TRUE(result.groups.empty());
  EXPECT_EQ(result.candidates, 1U);
  // The root itself may be a link: it is where the user pointed.
  const auto through = scan_duplicates(t.path("folder_link"), from(1));
  EXPECT_EQ(through.candidates, 1U);
}

// The copies' paths are the texts the walk built from the root as given, which the trash command
// later matches the page's choice against, whichever separator the root ends with.
TEST(DuplicateScan, CopiesKeepThePathTextsBuiltFromTheRootAsGiven) {
  TempTree t;
  t.text_file("a", "same");
  t.text_file("sub/b", "same");
  using cindral::core::join_path;
  // Three spellings of the same root: plain, with '/' appended, and joined with an empty name. The
  // expected paths are joined from that same root text, so whatever text the root carries is kept
  // in the copies' paths.
  for (const std::string& root : {t.root(), t.root() + "/", join_path(t.root(), "")}) {
    SCOPED_TRACE(root);
    const auto result = scan_duplicates(root, from(1));
    ASSERT_EQ(result.groups.size(), 1U);
    std::vector<std::string> paths;
    for (const auto& copy : result.groups[0].copies) {
      paths.push_back(copy.path);
    }
    EXPECT_EQ(paths, (std::vector{join_path(root, "a"), join_path(join_path(root, "sub"), "b")}));
  }
}

// Three equal files; a hook changes "b" right before one stage opens it. The change must be
// noticed (b skipped, never grouped on stale hashes) and a and c still verified.
TEST(DuplicateScan, FilesThatChangeOrVanishWhileReadAreSkipped) {
  struct Case {
    const char* what;
    DuplicateStage stage;
    // Called by the before_read hook to change "b" on disk before the scan reads it.
    void (*change)(TempTree&, const std::string& bytes);
  };
  const Case cases[] = {
      {"rewritten with other bytes of the same size before the blocks are read",
       DuplicateStage::Blocks,
       [](TempTree& t, const std::string& bytes) {
         std::string other = bytes;
         other[0] = static_cast<char>(other[0] ^ 1);
         t.text_file("b", other);
         // The size stays the same here, so the test also sets b's times to fixed values.
         t.set_times("b", 1000000, 1000000);
       }},
      {"rewritten with the same bytes before the content is read", DuplicateStage::Content,
       [](TempTree& t, const std::string& bytes) {
         t.text_file("b", bytes);
         t.set_times("b", 1000000, 1000000);
       }},
      {"grown before the content is read", DuplicateStage::Content,
       [](TempTree& t, const std::string& bytes) { t.text_file("b", bytes + "x"); }},
      {"removed before the blocks are read", DuplicateStage::Blocks,
       [](TempTree& t, const std::string&) { fs::remove(t.path("b")); }},
      {"removed before the content is read", DuplicateStage::Content,
       [](TempTree& t, const std::string&) { fs::remove(t.path("b")); }},
      {"replaced by another file before the content is read", DuplicateStage::Content,
       [](TempTree& t, const std::string& bytes) {
         t.text_file("b.new", bytes);
         fs::rename(t.path("b.new"), t.path("b"));
       }},
      {"replaced by a link before the content is read", DuplicateStage::Content,
       [](TempTree& t, const std::string&) {
         fs::remove(t.path("b"));
         t.symlink(t.path("a"), "b"); // where no link can be made, "b" is simply gone
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree t;
    const std::string bytes = content(20000, 5);
    t.text_file("a", bytes);
    t.text_file("b", bytes);
    t.text_file("c", bytes);
    DuplicateScanOptions options = from(1);
    // The hook compares the stage and path, so it acts only on "b" at the stage this case names.
    options.before_read = [&](DuplicateStage stage, std::string_view path) {
      if (stage == c.stage && path == t.path("b")) {
        c.change(t, bytes);
      }
    };
    DuplicateScanProgress progress;
    const auto result = scan_duplicates(t.root(), options, &progress);
    EXPECT_EQ(groups_of(result, t), (ScanGroups{{"a", "c"}}));
    // b is counted as skipped, and the run stays complete, because a skip is not a stop.
    EXPECT_EQ(result.skipped, 1U);
    EXPECT_TRUE(result.complete);
    // b is still counted among the files hashed, and the bytes hashed still equal the estimate
    // after b is dropped.
    EXPECT_EQ(progress.files_hashed.load(), 3U);
    EXPECT_EQ(progress.bytes_hashed.load(), progress.bytes_to_hash.load());
  }
}

// With only two copies, a changed "b" leaves "a" alone, and a single file makes no group.
TEST(DuplicateScan, AChangedFileLeavesNoGroupOfOne) {
  TempTree t;
  const std::string bytes = content(9000, 6);
  t.text_file("a", bytes);
  t.text_file("b", bytes);
  DuplicateScanOptions options = from(1);
  options.before_read = [&](DuplicateStage stage, std::string_view path) {
    if (stage == DuplicateStage::Content && path == t.path("b")) {
      t.text_file("b", bytes + "more");
    }
  };
  const auto result = scan_duplicates(t.root(), options);
  EXPECT_TRUE(result.groups.empty());
  EXPECT_EQ(result.skipped, 1U);
}

// Size classes are read largest first; a stop while the second is read keeps the first, which
// was verified to the end, and reports nothing of the rest.
TEST(DuplicateScan, AStopKeepsTheSizesVerifiedBeforeIt) {
  TempTree t;
  // Three size classes, each with two equal files; each class uses its own size as the seed, so no
  // two classes share bytes.
  for (const std::uint64_t size : {3 * kMiB, 2 * kMiB, kMiB}) {
    const std::string bytes = content(size, static_cast<std::uint32_t>(size));
    const std::string dir = std::to_string(size);
    t.text_file(dir + "/x", bytes);
    t.text_file(dir + "/y", bytes);
  }
  DuplicateScanProgress progress;
  DuplicateScanOptions options = from(1);
  // A single thread reads the classes one after another, so the stop falls after the 3 MiB class
  // has been read through.
  options.threads = 1;
  options.before_read = [&](DuplicateStage stage, std::string_view path) {
    if (stage == DuplicateStage::Content && path == t.path(std::to_string(2 * kMiB) + "/y")) {
      // The stop is raised just as the 2 MiB class's "y" is about to be read for content.
      progress.stop = true;
    }
  };
  const auto result = scan_duplicates(t.root(), options, &progress);
  EXPECT_FALSE(result.complete);
  const std::string big = std::to_string(3 * kMiB);
  EXPECT_EQ(groups_of(result, t), (ScanGroups{{big + "/x", big + "/y"}}));
  // All six files were counted by the walk before the stop, so the candidate count is still 6.
  EXPECT_EQ(result.candidates, 6U);
}

TEST(DuplicateScan, AStopDuringTheWalkReportsNoGroups) {
  TempTree t;
  t.text_file("a", "same");
  t.text_file("b", "same");
  DuplicateScanProgress progress;
  // The stop is already set when the scan begins, so the walk ends at once: not complete, no
  // groups.
  progress.stop = true;
  const auto result = scan_duplicates(t.root(), from(1), &progress);
  EXPECT_FALSE(result.complete);
  EXPECT_TRUE(result.groups.empty());
}

// The s100 group (3 × 100) and the s200 group (2 × 200) each waste 200, and the tie goes to the
// larger size. s50 and s50x tie on both waste and size, so "s50/a" sorts before "s50x/a". The s50
// files are written "b" first, yet the group lists "a" first.
TEST(DuplicateScan, GroupsComeMostWastedFirstThenLargerSize) {
  TempTree t;
  for (const char* name : {"s100/a", "s100/b", "s100/c"}) {
    t.text_file(name, content(100, 1)); // wastes 200
  }
  for (const char* name : {"s200/a", "s200/b"}) {
    t.text_file(name, content(200, 2)); // wastes 200, larger
  }
  for (const char* name : {"s50/b", "s50/a"}) {
    t.text_file(name, content(50, 3)); // wastes 50
  }
  for (const char* name : {"s50x/a", "s50x/b"}) {
    t.text_file(name, content(50, 4)); // wastes 50, same size: by first path
  }
  const auto result = scan_duplicates(t.root(), from(1));
  EXPECT_EQ(groups_of(result, t), (ScanGroups{{"s200/a", "s200/b"},
                                              {"s100/a", "s100/b", "s100/c"},
                                              {"s50/a", "s50/b"},
                                              {"s50x/a", "s50x/b"}}));
  // 200 + 200 + 50 + 50 = 500 bytes.
  EXPECT_EQ(result.wasted_space(), 500U);
}

TEST(DuplicateScan, ARootThatCannotBeReadIsAnError) {
  TempTree t;
  t.text_file("file", "x");
  DuplicateScanProgress progress;
  const auto missing = find_verified_duplicates(t.path("missing"), {}, progress);
  ASSERT_FALSE(missing.ok());
  // The error text is the system's message followed by its error number.
  EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
  const auto file = find_verified_duplicates(t.path("file"), {}, progress);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().text, "Not a directory (os error 20)");
}

struct ConfirmCase {
  const char* what;
  void (*prepare)(TempTree&, const std::string& bytes);
  std::uint64_t expected_size;
  const char* error; // "" when the copy may go; "{kept}" and "{copy}" stand for the paths
};

// Over 2 MiB, so the byte at kMiB + 5 lies past the first MiB, and the odd 11 leaves a short tail.
constexpr std::uint64_t kConfirmSize = 2 * kMiB + 11;

// Each case on a fresh tree of two equal files, "kept" and "copy", changed by the case.
void check_confirm(const std::vector<ConfirmCase>& cases) {
  // The bytes are built once; each case starts from a fresh tree holding two copies of them.
  const std::string bytes = content(kConfirmSize, 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree t;
    t.text_file("kept", bytes);
    t.text_file("copy", bytes);
    c.prepare(t, bytes);
    const auto status = confirm_identical(t.path("kept"), t.path("copy"), c.expected_size);
    std::string expected = c.error;
    // Puts the tree's real paths in place of the first "{kept}" and "{copy}" in the expected text.
    for (const auto& [mark, path] : {std::pair{std::string("{kept}"), t.path("kept")},
                                     std::pair{std::string("{copy}"), t.path("copy")}}) {
      if (const auto at = expected.find(mark); at != std::string::npos) {
        expected.replace(at, mark.size(), path);
      }
    }
    // A success is compared as an empty string, so each case names at most one error.
    EXPECT_EQ(status.ok() ? "" : status.error().text, expected);
  }
}

TEST(ConfirmIdentical, ComparesTheBytesOfTwoDistinctRegularFiles) {
  const std::uint64_t size = kConfirmSize;
  check_confirm({
      {"the same bytes", [](TempTree&, const std::string&) {}, size, ""},
      {"a different last byte",
       [](TempTree& t, const std::string& b) {
         std::string other = b;
         // Only the last byte differs, so the two files match everywhere else.
         other.back() = static_cast<char>(other.back() ^ 1);
         t.text_file("copy", other);
       },
       size, "{kept} and {copy} differ"},
      {"a different byte in the second buffer",
       [](TempTree& t, const std::string& b) {
         std::string other = b;
         // The change lies past the first MiB of "kept", with "copy" left as written.
         other[kMiB + 5] = static_cast<char>(other[kMiB + 5] ^ 1);
         t.text_file("kept", other);
       },
       size, "{kept} and {copy} differ"},
      {"a kept copy of another size",
       [](TempTree& t, const std::string& b) { t.text_file("kept", b + "x"); }, size,
       "{kept} has changed size"},
      {"both of a size other than expected", [](TempTree&, const std::string&) {}, size - 1,
       "{kept} has changed size"},
      {"the kept copy gone", [](TempTree& t, const std::string&) { fs::remove(t.path("kept")); },
       size, "{kept} is gone"},
      {"a folder in place of the kept copy",
       [](TempTree& t, const std::string&) {
         // A folder now takes the kept copy's name.
         fs::remove(t.path("kept"));
         t.dir("kept");
       },
       size, "{kept} is not a regular file"},
      {"two names of one file",
       [](TempTree& t, const std::string&) {
         fs::remove(t.path("copy"));
         // "copy" becomes a second name for the kept file, which is refused even though the bytes
         // match.
         fs::create_hard_link(t.path("kept"), t.path("copy"));
       },
       size, "{kept} and {copy} are the same file"},
  });
}

TEST(ConfirmIdentical, RefusesALinkOnEitherSide) {
  TempTree probe;
  probe.text_file("target", "x");
  // Tries one link first, so the link cases are skipped wherever no link can be made.
  probe.symlink(probe.path("target"), "link");
  if (!probe.exists("link")) {
    GTEST_SKIP() << "no symbolic link could be made here (Wine makes none)";
  }
  check_confirm({
      {"a link in place of the kept copy",
       [](TempTree& t, const std::string&) {
         // The link's target still holds the same bytes, yet the link itself is refused.
         fs::rename(t.path("kept"), t.path("elsewhere"));
         t.symlink(t.path("elsewhere"), "kept");
       },
       kConfirmSize, "{kept} is a link"},
      {"a link in place of the copy",
       [](TempTree& t, const std::string&) {
         fs::remove(t.path("copy"));
         t.symlink(t.path("kept"), "copy");
       },
       kConfirmSize, "{copy} is a link"},
  });
}

} // namespace
