// Excluded folders on fixture trees: matched by whole components in every form a path can take,
// left out of every walk (large files, old downloads, duplicates, categories, the explore index,
// verified duplicates, temp files, the CLI) and refused by every removal, with the files inside
// surviving and a folder that only shares a prefix treated as any other.
#include "commands/commands.hpp"
#include "commands/temp_files.hpp"
#include "core/duplicate_scan.hpp"
#include "core/walk.hpp"
#include "platform/settings_file.hpp"
#include "support/disk_usage.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"
#include "support/units.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace cindral::test {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// 60 MiB: 60 << 20 = 62914560 bytes, above the floor of 50 that find_large_files is given below.
constexpr std::uint64_t kBig = std::uint64_t{60} << 20U;

// Appending the separator before the prefix test keeps "secretive" from counting as inside
// "secret"; the folder itself also counts.
bool inside(const std::string& path, const std::string& folder) {
  return path == folder || path.rfind(folder + "/", 0) == 0;
}

// home/data/{keep,secret,secretive}: each with a 60 MiB file and a 20 000-byte file of the same
// bytes; secret/ is excluded, secretive/ only shares its name's beginning. Documents/Private
// and Downloads/Hidden are excluded too.
struct ExcludedFoldersFixture {
  TempTree tree;
  std::string home = tree.dir("home");
  core::Env env = env_for_home(home);
  std::string data = home + "/data";
  std::string secret = data + "/secret";
  // The same 20000 bytes go into every dup.txt, so the copies match by content as well as size;
  // secret's copy is read back against this string after removals are refused.
  std::string same = std::string(20000, 'd');

  ExcludedFoldersFixture() {
    for (const char* folder : {"keep", "secret", "secretive"}) {
      tree.file("home/data/" + std::string(folder) + "/big.bin", kBig);
      tree.text_file("home/data/" + std::string(folder) + "/dup.txt", same);
    }
    // A file one level further inside the excluded folder, which the deletion test checks is still
    // there; being one byte larger than big.bin, it shares its size with no other file.
    tree.file("home/data/secret/inner/deeper.bin", kBig + 1);
    tree.text_file("home/Documents/notes.txt", std::string(10, 'n'));
    tree.text_file("home/Documents/Private/diary.txt", std::string(1000, 'p'));
    for (const char* file : {"home/Downloads/old.zip", "home/Downloads/Hidden/old.iso"}) {
      tree.text_file(file, "old");
      // Both downloads are made 100 days old, past the 30-day cutoff used below, so only exclusion
      // can keep Hidden/old.iso out of the answer.
      tree.set_times(file, real_now() - 100 * kDay, real_now() - 100 * kDay);
    }
    // Hidden's own times are reset after the loop because writing old.iso into it changed them.
    tree.set_times("home/Downloads/Hidden", real_now() - 100 * kDay, real_now() - 100 * kDay);
    // Exclusion comes last, after every file exists, and lands in env.excluded, which every
    // command below reads.
    exclude({secret, home + "/Documents/Private", home + "/Downloads/Hidden"});
  }
  // Replaces the whole list with a new shared, read-only ExcludedFolders; an empty list turns
  // exclusion off, as the trash test does before building its index.
  void exclude(const Paths& folders) {
    env.excluded = std::make_shared<const core::ExcludedFolders>(folders);
  }
  std::string at(const std::string& relative) const { return data + "/" + relative; }
};

// A failure records the error text and yields a default T, so the test goes on with an empty value
// instead of stopping.
template <class T> T value_of(core::Result<T> result) {
  EXPECT_TRUE(result.ok()) << result.error().text;
  return result.ok() ? std::move(result).value() : T{};
}

Paths sorted(Paths paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(ExcludedFolders, MatchWholeComponentsInEveryFormAPathTakes) {
  TempTree tree;
  tree.dir("a/b/x");
  tree.dir("a/bc/x");
  tree.symlink(tree.path("a"), "l");
  const core::ExcludedFolders excluded({tree.path("a/b")});
  const std::string b = tree.path("a/b");
  struct Case {
    std::string path;
    bool in;    // at or below the excluded folder
    bool holds; // removing it whole would take the excluded folder
  };
  const Case cases[] = {
      {b, true, false},
      {b + "/x", true, false},
      {b + "/", true, false},
      {tree.path("a/./b/x"), true, false},
      {tree.path("a/bc/../b/x"), true, false},
      {tree.path("l/b/x"), true, false}, // through a link to its parent
      {tree.path("a/bc"), false, false}, // shares a prefix only
      {tree.path("a/bc/x"), false, false},
      {tree.path("a/b.txt"), false, false},
      {tree.path("a"), false, true},
      {tree.path("a/"), false, true},
      {tree.root(), false, true},
      {tree.path("l"), false, false}, // the link goes, not what it points at
      {tree.path("l/"), false, true}, // a trailing separator follows the link
  };
  for (const auto& c : cases) {
    EXPECT_EQ(excluded.holding(c.path).has_value(), c.in) << c.path;
    EXPECT_EQ(excluded.held_below(c.path).has_value(), c.holds) << c.path;
    if (c.in) {
      EXPECT_EQ(excluded.holding(c.path), b);
    }
  }
  // An ExcludedFolders made with no folders holds nothing.
  EXPECT_FALSE(core::ExcludedFolders().holding(b));
}

// The walk starts from four spellings of the same folder, one of them through a link; each
// secret_text carries that start's own prefix, so the count catches any entry below the excluded
// folder however the walk writes its paths.
TEST(ExcludedFolders, EveryWalkLeavesThemOutWhateverTheStartsSpelling) {
  ExcludedFoldersFixture f;
  f.tree.symlink(f.data, "data-link");
  const struct {
    std::string start;
    std::string secret_text; // how the walk would write the excluded folder
  } starts[] = {{f.data, f.secret},
                {f.data + "/", f.data + "/secret"},
                {f.home + "/./data", f.home + "/./data/secret"},
                {f.tree.path("data-link"), f.tree.path("data-link/secret")}};
  for (const auto& s : starts) {
    Paths seen;
    core::walk(s.start, {.include_start = true, .excluded = f.env.excluded.get()},
               [&](const core::WalkEntry& e) {
                 seen.emplace_back(e.path);
                 return core::WalkControl::Continue;
               });
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [&](const std::string& p) { return inside(p, s.secret_text); }),
              0)
        << s.start;
    // The secretive sibling, sharing only the name's beginning, must still be walked.
    EXPECT_NE(std::find(seen.begin(), seen.end(), s.secret_text + "ive/big.bin"), seen.end())
        << s.start;
  }
  // Starting at the excluded folder or inside it, in any spelling, yields no entries at all, not
  // even the start, although include_start asks for it.
  for (const auto& start :
       {f.secret, f.secret + "/inner", f.secret + "/", f.at("secret/../secret")}) {
    std::size_t count = 0;
    core::walk(start, {.include_start = true, .excluded = f.env.excluded.get()},
               [&](const core::WalkEntry&) {
                 ++count;
                 return core::WalkControl::Continue;
               });
    EXPECT_EQ(count, 0U) << start;
  }
}

TEST(ExcludedFolders, ScansNeverReportWhatIsInside) {
  ExcludedFoldersFixture f;
  Paths large;
  // Of the files over the floor of 50, only keep's and secretive's big.bin are listed; secret's
  // big.bin and inner/deeper.bin never are.
  for (const auto& file : value_of(cmd::find_large_files({f.data, 50}, f.env))) {
    large.push_back(file.path);
  }
  EXPECT_EQ(sorted(large), (Paths{f.at("keep/big.bin"), f.at("secretive/big.bin")}));

  Paths old;
  // With a 30-day cutoff old.zip is listed, while Hidden/old.iso, just as old but excluded, is
  // not.
  for (const auto& file : value_of(cmd::find_old_downloads({30}, f.env))) {
    old.push_back(file.path);
  }
  EXPECT_EQ(old, Paths{f.home + "/Downloads/old.zip"});

  Paths grouped;
  for (const auto& group : value_of(cmd::find_duplicates({f.data}, f.env))) {
    // Each group has exactly two members, so the third copy of each size, inside secret, joins
    // none.
    EXPECT_EQ(group.count, 2U);
    for (const auto& file : group.files) {
      grouped.push_back(file.path);
    }
  }
  EXPECT_EQ(sorted(grouped), (Paths{f.at("keep/big.bin"), f.at("keep/dup.txt"),
                                    f.at("secretive/big.bin"), f.at("secretive/dup.txt")}));

  std::size_t documents_seen = 0;
  for (const auto& category : value_of(cmd::scan_categories({f.tree.path("drive")}, f.env))) {
    if (category.name == "Documents") {
      ++documents_seen;
      // notes.txt and the two folders' own sizes; nothing of what Private holds.
      struct stat documents {
      }, excluded{};
      ASSERT_EQ(lstat((f.home + "/Documents").c_str(), &documents), 0);
      ASSERT_EQ(lstat((f.home + "/Documents/Private").c_str(), &excluded), 0);
      EXPECT_EQ(category.size, 10U + static_cast<std::uint64_t>(documents.st_size) +
                                   static_cast<std::uint64_t>(excluded.st_size));
      // A single item, so diary.txt adds neither bytes nor a count.
      EXPECT_EQ(category.items, 1U);
    }
  }
  // Exactly one Documents category was seen, so the checks above did run.
  EXPECT_EQ(documents_seen, 1U);
  // Downloads itself excluded: nothing is old there, and nothing fails.
  f.exclude({f.home + "/Downloads"});
  EXPECT_TRUE(value_of(cmd::find_old_downloads({30}, f.env)).empty());
}

TEST(ExcludedFolders, TheExploreIndexShowsThemUnentered) {
  ExcludedFoldersFixture f;
  core::IndexProgress progress;
  core::IndexBuildOptions options;
  // The index takes the excluded folders as the set that identities() gives, not as the shared
  // object that walks use.
  options.excluded = f.env.excluded->identities();
  const auto index = value_of(core::build_index(f.data, options, progress));
  // Nothing inside secret is indexed, while the prefix-sharing secretive is.
  EXPECT_FALSE(index.find(f.at("secret/big.bin")));
  EXPECT_FALSE(index.find(f.at("secret/inner")));
  EXPECT_TRUE(index.find(f.at("secretive/big.bin")));
  const auto listed =
      value_of(cmd::list_index_folder(index, {f.data, cmd::SizeMode::apparent, 0, 100, 1}));
  Paths names;
  for (const auto& child : listed.children) {
    names.push_back(child.name);
  }
  // The excluded folder is listed beside the others, so the notes below are all looked at.
  EXPECT_EQ(sorted(names), (Paths{"keep", "secret", "secretive"}));
  for (const auto& child : listed.children) {
    EXPECT_EQ(child.note, child.name == "secret" ? "excluded" : "") << child.name;
    if (child.name == "secret") {
      EXPECT_EQ(child.items, 0U);
      // Below kBig, so neither big.bin nor inner/deeper.bin inside it is counted.
      EXPECT_LT(child.size, kBig);
    }
  }
  EXPECT_GE(listed.size, 2 * kBig); // keep's and secretive's files
  EXPECT_LT(listed.size, 3 * kBig); // and none of secret's
  const auto inner = cmd::list_index_folder(index, {f.secret, cmd::SizeMode::apparent, 0, 100, 1});
  // Listing inside the excluded folder either fails or gives nothing; both outcomes pass.
  EXPECT_TRUE(!inner.ok() || inner.value().children.empty());
}

TEST(ExcludedFolders, LongJobsRefuseARootInsideAndVerifiedDuplicatesLeaveThemOut) {
  ExcludedFoldersFixture f;
  cmd::ExploreJob explore([](const core::ExploreStatus&) {});
  cmd::DuplicatesJob duplicates([](const core::DuplicatesStatus&) {});
  // The folder itself and a folder inside it are both refused as roots, by the explore job and by
  // the verifying duplicates job, with one message naming the path and the excluded folder that
  // holds it.
  for (const auto& root : {f.secret, f.secret + "/inner"}) {
    const auto started = cmd::start_explore({root}, explore, f.env);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().text, root + " is in an excluded folder (" + f.secret + ")");
    const auto verifying = cmd::start_duplicates({root, 1}, duplicates, f.env);
    ASSERT_FALSE(verifying.ok());
    EXPECT_EQ(verifying.error().text, root + " is in an excluded folder (" + f.secret + ")");
  }

  core::DuplicateScanProgress progress;
  core::DuplicateScanOptions options;
  // A floor of one byte lets the 20000-byte dup.txt files count; the options hold the shared
  // pointer itself, where walk above takes the raw pointer.
  options.min_size = 1;
  options.excluded = f.env.excluded;
  const auto found = value_of(core::find_verified_duplicates(f.data, options, progress));
  Paths copies;
  for (const auto& group : found.groups) {
    for (const auto& copy : group.copies) {
      copies.push_back(copy.path);
    }
  }
  // Only keep's and secretive's copies come back, two of each size.
  EXPECT_EQ(sorted(copies), (Paths{f.at("keep/big.bin"), f.at("keep/dup.txt"),
                                   f.at("secretive/big.bin"), f.at("secretive/dup.txt")}));
}

TEST(ExcludedFolders, DeletionIsRefusedAndTheFilesSurvive) {
  // Runs once moving to the trash and once deleting outright, each on a fresh fixture because the
  // removals are real.
  for (const bool to_trash : {true, false}) {
    ExcludedFoldersFixture f;
    const std::string in = " is in an excluded folder (" + f.secret + ")";
    const struct {
      std::string path;
      std::string error; // "" when it goes
    } cases[] = {
        {f.at("secret/big.bin"), f.at("secret/big.bin") + in},
        {f.secret, f.secret + in},
        {f.at("secret/inner/"), f.at("secret/inner/") + in},
        {f.data, f.data + " holds an excluded folder (" + f.secret + ")"},
        {f.at("secretive/big.bin"), ""},
        {f.at("keep"), ""},
    };
    // Four refusals (a file in secret, secret itself, a folder inside it spelled with a trailing
    // separator, and data, which holds secret) and two removals; the errors are expected in the
    // order the items are given.
    std::vector<core::DeleteItem> items;
    Paths expected;
    for (const auto& c : cases) {
      items.push_back({c.path, 1, to_trash});
      if (!c.error.empty()) {
        expected.push_back(c.error);
      }
    }
    const auto result = value_of(cmd::delete_items({items}, f.env));
    EXPECT_EQ(result.errors, expected) << to_trash;
    // Only secretive/big.bin and keep go.
    EXPECT_EQ(result.deleted_count, 2U);
    EXPECT_TRUE(fs::exists(f.at("secret/big.bin")));
    EXPECT_TRUE(fs::exists(f.at("secret/inner/deeper.bin")));
    EXPECT_EQ(f.tree.read("home/data/secret/dup.txt"), f.same);
    EXPECT_FALSE(fs::exists(f.at("secretive/big.bin")));
    EXPECT_FALSE(fs::exists(f.at("keep")));
  }
}

// Exclusion is off while the index and the verified groups are built, so both include secret's
// files; switching it on afterwards shows that the refusal comes from the check made at removal
// time, not from what was found.
TEST(ExcludedFolders, TrashingFromTheIndexOrTheVerifiedGroupsIsRefused) {
  ExcludedFoldersFixture f;
  f.exclude({});
  core::IndexProgress progress;
  auto index = value_of(core::build_index(f.data, {}, progress));
  core::DuplicateScanProgress scan;
  core::DuplicateScanOptions options;
  options.min_size = 1;
  auto kept = cmd::keep_duplicates(value_of(core::find_verified_duplicates(f.data, options, scan)));
  f.exclude({f.secret}); // excluded after the page was shown them

  const auto trashed = cmd::trash_index_item(index, f.at("secret/big.bin"), f.env);
  ASSERT_FALSE(trashed.ok());
  EXPECT_EQ(trashed.error().text,
            f.at("secret/big.bin") + " is in an excluded folder (" + f.secret + ")");
  // The refused item stays in the index.
  EXPECT_TRUE(index.find(f.at("secret/big.bin")));

  const auto result = cmd::trash_kept_duplicates(kept, {f.at("secret/dup.txt")}, f.env);
  // The one requested path is refused, so nothing counts as deleted and dup.txt keeps its bytes.
  EXPECT_EQ(result.deleted_count, 0U);
  EXPECT_EQ(result.errors,
            Paths{f.at("secret/dup.txt") + " is in an excluded folder (" + f.secret + ")"});
  EXPECT_EQ(f.tree.read("home/data/secret/dup.txt"), f.same);
  EXPECT_TRUE(fs::exists(f.at("secret/big.bin")));
}

// Inside the cache, kept is excluded and keptive only shares its name's beginning; the second
// cache lies in the excluded secret folder and is refused whole.
TEST(ExcludedFolders, CacheCleaningLeavesThemInPlaceOrRefuses) {
  ExcludedFoldersFixture f;
  const std::string cache = f.home + "/.config/app/Cache";
  f.tree.text_file("home/.config/app/Cache/junk/a", std::string(100, 'j'));
  f.tree.text_file("home/.config/app/Cache/kept/b", std::string(50, 'k'));
  f.tree.text_file("home/.config/app/Cache/keptive/c", std::string(7, 'c'));
  f.tree.text_file("home/data/secret/Cache/d", "d");
  f.exclude({cache + "/kept", f.secret});
  // Measured before cleaning, while junk and keptive still exist; freed_space must match it
  // exactly, so kept's 50 bytes must not be among the bytes freed.
  const std::uint64_t going = du_bytes(cache + "/junk") + du_bytes(cache + "/keptive");
  const auto result = value_of(cmd::clean_app_cache({{cache, f.secret + "/Cache"}}, f.env));
  EXPECT_EQ(result.errors, Paths{f.secret + "/Cache is in an excluded folder (" + f.secret + ")"});
  // One of the two requested caches is cleaned; the other is refused.
  EXPECT_EQ(result.deleted_count, 1U);
  EXPECT_EQ(result.freed_space, going);
  EXPECT_EQ(f.tree.read("home/.config/app/Cache/kept/b"), std::string(50, 'k'));
  EXPECT_FALSE(fs::exists(cache + "/junk"));
  EXPECT_FALSE(fs::exists(cache + "/keptive"));
  EXPECT_EQ(f.tree.read("home/data/secret/Cache/d"), "d");
}

TEST(ExcludedFolders, TempCleaningAndItsMeasureLeaveThemOut) {
  ExcludedFoldersFixture f;
  // env.now is set three days past the real clock, so the files written here look three days old
  // to the cleaner.
  const std::int64_t now = real_now() + 3 * kDay;
  f.env.now = [now] { return std::chrono::system_clock::from_time_t(now); };
  const std::string temp = f.tree.path("temp");
  for (const char* file : {"temp/old.tmp", "temp/Kept/old.tmp", "temp/Keptive/old.tmp"}) {
    f.tree.text_file(file, "12345");
  }
  f.exclude({temp + "/Kept"});
  const auto result = cmd::clean_temp_folders({{temp, false}}, {}, f.env);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_TRUE(fs::exists(temp + "/Kept/old.tmp"));
  EXPECT_FALSE(fs::exists(temp + "/old.tmp"));
  // Keptive goes whole with its file, while Kept and its old.tmp stay.
  EXPECT_FALSE(fs::exists(temp + "/Keptive"));

  // With the temp folder itself excluded nothing is deleted, not even a file written after the
  // first clean.
  f.exclude({temp});
  f.tree.text_file("temp/again.tmp", "x");
  EXPECT_EQ(cmd::clean_temp_folders({{temp, false}}, {}, f.env).deleted_count, 0U);
  EXPECT_TRUE(fs::exists(temp + "/again.tmp"));

  // The temp place is spelled with a trailing separator and the detail keeps that spelling, which
  // is how it is found below; Kept is excluded again so its 5-byte old.tmp stays out of the
  // measure.
  f.env.places.temp = temp + "/";
  f.exclude({temp + "/Kept"});
  const auto info = value_of(cmd::get_temp_info(f.env));
  const auto measured =
      std::find_if(info.details.begin(), info.details.end(),
                   [&](const core::TempFolder& d) { return d.path == temp + "/"; });
  ASSERT_NE(measured, info.details.end());
  EXPECT_EQ(measured->size, 1U); // again.tmp; Kept/old.tmp is not counted
}

// The CLI reads the same settings file as the window.
TEST(ExcludedFolders, TheCliLeavesOutWhatTheSettingsFileExcludes) {
  ExcludedFoldersFixture f;
  const std::string config = f.tree.path("config");
  core::Settings settings;
  settings.excluded_folders = {f.secret};
  // The settings file is written where XDG_CONFIG_HOME below points, config/cindral/settings.json,
  // with secret as its only excluded folder.
  ASSERT_TRUE(platform::write_settings_file(config + "/cindral/settings.json", settings).ok());
  const auto run = run_process({cli_path(), "find_large_files",
                                nlohmann::json{{"dirPath", f.data}, {"minSizeMb", 50}}.dump()},
                               {{"HOME", f.home}, {"XDG_CONFIG_HOME", config}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Searching for "/secret/" with a separator on both sides keeps "/secretive/" from matching.
  EXPECT_EQ(run.out.find("/secret/"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/secretive/big.bin"), std::string::npos) << run.out;
}

} // namespace
} // namespace cindral::test
