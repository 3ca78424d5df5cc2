// Usage and cache discovery on fixture homes: search keys, matched entries, the bounded last-use
// scans, cache candidates and their sizes.
#include "commands/app_usage.hpp"
#include "commands/commands.hpp"
#include "support/temp_tree.hpp"

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>

namespace cindral::cmd {
namespace {

using Keys = std::vector<std::string>;

// Each case lists the keys expected from a display name. Words are lowercased and split at
// punctuation, ranked longest first by UTF-8 bytes with ties kept in text order, and capped at
// three. Repeats are not merged. Words under three bytes, pure numbers, bitness words and common
// words such as the, pro, edition, windows or app are dropped.
TEST(SearchKeys, FromDisplayNames) {
  struct Case {
    const char* name;
    Keys keys;
  };
  const Case cases[] = {
      {"Mozilla Firefox (x64 en-US)", {"mozilla", "firefox"}},
      {"7-Zip 23.01 (x64)", {"zip"}},
      {"Microsoft Visual Studio Code", {"microsoft", "visual", "code"}},
      {"The Free Pro Edition 2024 x86 v1 ab", {}},
      {"", {}},
      {"alpha beta gamma delta epsilon", {"epsilon", "alpha", "gamma"}},
      {"abc abc abc abc", {"abc", "abc", "abc"}},
      {"Foo.Bar_Baz+Qux", {"foo", "bar", "baz"}},
      {"WINDOWS Desktop APP Thing", {"thing"}},
      {"Äpfel ÖL Straße", {"straße", "äpfel", "öl"}}, // by UTF-8 bytes: 7, 6, 3
      {"ⅫⅫⅫ ١٢٣ 123abc", {"123abc"}},                 // numeric words of other scripts are dropped
      {"日本語 ab", {"日本語"}},                      // 9 bytes of UTF-8
      {"Tool 64-bit 32 bit Hammer", {"hammer"}},
      {"Bitwarden", {"bitwarden"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(search_keys(c.name), c.keys) << c.name;
  }
}

class Discovery : public ::testing::Test {
protected:
  // A fixed now in Unix seconds, handed to the environment so that day counts come out exact
  // instead of following the real clock.
  static constexpr std::int64_t kNow = 1'700'000'000;
  static constexpr std::int64_t kDay = 86400;

  test::TempTree home;
  core::Env env = test::env_for_home(home.root(), std::chrono::system_clock::from_time_t(kNow));

  // Gives the entry both times set_times takes, `age` seconds before kNow; a negative age puts it
  // in the future.
  void stamp(const std::string& relative, std::int64_t age) {
    home.set_times(relative, kNow - age, kNow - age);
  }

  // Everything below the home, stamped `age` seconds before now.
  void stamp_all(std::int64_t age) {
    // The iterator yields everything under the home but not the home itself, and by default does
    // not descend through links to folders.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.root())) {
      stamp(std::filesystem::relative(entry.path(), home.root()).string(), age);
    }
  }
};

// An empty home and no install location give no time, no source, no day count and no caches.
TEST_F(Discovery, NothingFound) {
  const auto usage = discover_usage("Nothing Here", "", env);
  EXPECT_EQ(usage.last_used, "");
  EXPECT_EQ(usage.last_used_source, "");
  EXPECT_FALSE(usage.days_since_used);
  EXPECT_EQ(usage.cache_size, 0U);
  EXPECT_TRUE(usage.cache_paths.empty());
}

TEST_F(Discovery, MatchedFoldersGiveTimeAndCaches) {
#ifdef _WIN32
  GTEST_SKIP()
      << "the fixture lays out the XDG folders; the Windows home keeps its data in AppData";
#endif
  // The keys mozilla and firefox match .config/Mozilla, firefox-data and org.mozilla.firefox; the
  // unrelated folder matches neither.
  home.file(".config/Mozilla/prefs.js", 10);
  home.file(".config/Mozilla/Cache/a", 100);
  home.file(".config/Mozilla/Default/GPUCache/deep/b", 20);
  home.dir(".config/Mozilla/Code Cache/empty/inner"); // no files: left out
  home.file(".local/share/firefox-data/logs/x.log", 5);
  home.file(".var/app/org.mozilla.firefox/cache.txt", 1); // a matched file: time, no caches
  home.file(".config/unrelated/Cache/z", 999);
  stamp_all(10 * kDay);
  stamp(".var/app/org.mozilla.firefox/cache.txt", 3 * kDay + 5);
  stamp(".config/unrelated/Cache/z", 0);

  const auto usage = discover_usage("Mozilla Firefox (x64 en-US)", "", env);
  // The newest matched entry is cache.txt, at 3 days and 5 seconds; the count rounds down to 3.
  EXPECT_EQ(usage.days_since_used, 3);
  EXPECT_EQ(usage.last_used, "2023-11-11T22:13:15");
  EXPECT_EQ(usage.cache_paths,
            (Keys{home.path(".config/Mozilla/Cache"), home.path(".config/Mozilla/Default/GPUCache"),
                  home.path(".local/share/firefox-data/logs")}));
  // The three caches hold 100 + 20 + 5 bytes. prefs.js and cache.txt lie outside any cache, and
  // the 999 bytes belong to an unmatched folder.
  EXPECT_EQ(usage.cache_size, 125U);
}

TEST_F(Discovery, AFolderReachedTwiceIsTakenOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "no symbolic link can be made here (Wine makes none)";
#endif
  home.file(".config/shared-app/GPUCache/f", 7);
  // Cache and GPUCache reach the same folder; the expectation is one entry, under the link's name,
  // with its 7 bytes counted once.
  home.symlink("GPUCache", ".config/shared-app/Cache"); // a link to a folder counts as a folder
  const auto usage = discover_usage("Shared", "", env);
  EXPECT_EQ(usage.cache_paths, Keys{home.path(".config/shared-app/Cache")});
  EXPECT_EQ(usage.cache_size, 7U);
}

TEST_F(Discovery, TwoAppsMatchingOneEntryBothReportIt) {
  // The folder name holds both zip (the key of 7-Zip) and winzip, so one entry may serve two apps.
  home.file(".config/winzip-7zip/Cache/f", 9);
  const auto a = discover_usage("7-Zip", "", env);
  const auto b = discover_usage("WinZip Pro", "", env);
  EXPECT_EQ(a.cache_paths, b.cache_paths);
  EXPECT_EQ(a.cache_size, 9U);
  EXPECT_EQ(b.cache_size, 9U);
  EXPECT_EQ(a.last_used, b.last_used);
}

TEST_F(Discovery, LastUseLooksTwoLevelsDeep) {
  home.file("opt/tool/bin/run", 1);
  home.file("opt/tool/lib/deep/newest", 1);
  for (const char* p : {"opt/tool/bin/run", "opt/tool/bin", "opt/tool/lib", "opt/tool"}) {
    stamp(p, 100 * kDay);
  }
  stamp("opt/tool/lib/deep/newest", 0);
  // Under the location, bin and lib lie at depth 1 and run and deep at depth 2; newest, at depth
  // 3, is not looked at, so 50 days wins.
  stamp("opt/tool/lib/deep", 50 * kDay); // depth 2 counts, what lies below it does not
  const auto usage = discover_usage("zz", home.path("opt/tool"), env);
  EXPECT_EQ(usage.days_since_used, 50);
  // The same folder in double quotes gives no day count, so quotes around the location are not
  // stripped.
  EXPECT_EQ(discover_usage("zz", "\"" + home.path("opt/tool") + "\"", env).days_since_used,
            std::nullopt);
}

TEST_F(Discovery, TheFirstSourceFoundGivesTheLastUse) {
#ifdef _WIN32
  GTEST_SKIP()
      << "the fixture lays out the XDG folders; the Windows home keeps its data in AppData";
#endif
  home.file(".config/ordered/settings", 1);
  home.file("opt/ordered/run", 1);
  stamp_all(5 * kDay);
  stamp("opt/ordered/run", 2 * kDay);
  // recent is older than every stamped file and read is newer than all of them, so the source that
  // is chosen shows in the day count.
  const core::FileTime recent{kNow - 20 * kDay, 0};
  const core::FileTime read{kNow - 1 * kDay, 0};
  const std::string location = home.path("opt/ordered");
  struct Case {
    const char* what;
    const char* name; // "Ordered" matches its data folder, "Elsewhere" nothing
    std::string location;
    core::RecordedUse recorded;
    const char* source;
    std::optional<std::int64_t> days;
  };
  // The sources are taken in order: the recorded recent-use time, then the matched data folders,
  // then the install folder when the flag allows it, then the program file's read time.
  const Case cases[] = {
      {"recent files first, though older",
       "Ordered",
       location,
       {recent, read, true},
       "recently-used",
       20},
      {"then the data folders", "Ordered", "", {std::nullopt, read, true}, "data-folder", 5},
      {"and the install folder where it tells of use",
       "Elsewhere",
       location,
       {std::nullopt, read, true},
       "data-folder",
       2},
      {"but not where it does not",
       "Elsewhere",
       location,
       {std::nullopt, read, false},
       "access-time",
       1},
      {"then the program file's read",
       "Elsewhere",
       "",
       {std::nullopt, read, true},
       "access-time",
       1},
      {"nothing", "Elsewhere", location, {std::nullopt, std::nullopt, false}, "", std::nullopt},
      {"nothing, as before", "Elsewhere", "", {}, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto usage = discover_usage(c.name, c.location, env, c.recorded);
    EXPECT_EQ(usage.last_used_source, c.source) << c.what;
    EXPECT_EQ(usage.days_since_used, c.days) << c.what;
    EXPECT_EQ(usage.last_used.empty(), !c.days) << c.what;
  }
}

// The names of a folder in the order the walk meets them.
std::vector<std::string> app_listing_order(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  // The loop stops when readdir runs out, or at once if opendir failed, which leaves the list
  // empty.
  while (const dirent* e = d != nullptr ? readdir(d) : nullptr) {
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
      names.push_back(e->d_name);
    }
  }
  if (d != nullptr) {
    closedir(d);
  }
  return names;
}

TEST_F(Discovery, LastUseLooksAtTheFirstEntriesOnly) {
  struct Case {
    const char* app;
    std::string location; // "" for a matched folder
    std::string folder;   // relative to home
    std::size_t limit;
  };
  // The walk takes the first 60 entries of an install location and the first 40 of a matched
  // folder.
  const Case cases[] = {{"Loc", home.path("location"), "location", 60},
                        {"Matchapp", "", ".config/matchapp", 40}};
  for (const auto& c : cases) {
    for (int i = 0; i < 80; ++i) {
      home.file(c.folder + "/sub/f" + std::to_string(i), 1);
      stamp(c.folder + "/sub/f" + std::to_string(i), 300 * kDay);
    }
    stamp(c.folder + "/sub", 300 * kDay);
    stamp(c.folder, 300 * kDay);
    // The walk yields the folder, sub, then sub's entries: entry number `limit` is sub's
    // (limit - 2)th, at index limit - 3.
    const auto order = app_listing_order(home.path(c.folder + "/sub"));
    // For Loc, the limit is 60: sub's index 57 is the 60th entry and gets 200 days, and index 58,
    // the 61st, gets 1 day.
    stamp(c.folder + "/sub/" + order[c.limit - 3], 200 * kDay);
    stamp(c.folder + "/sub/" + order[c.limit - 2], 1 * kDay);
    // The 1-day file lies one entry past the limit, so the answer is 200 and not 1.
    EXPECT_EQ(discover_usage(c.app, c.location, env).days_since_used, 200) << c.app;
  }
}

TEST_F(Discovery, DaysRoundTowardZeroAndMayBeNegative) {
  struct Case {
    std::int64_t age; // seconds before now; negative is the future
    std::optional<std::int64_t> days;
  };
  // Days round toward zero both ways: kDay - 1 gives 0, 5 * kDay + 100 gives 5, and -kDay - 1
  // gives -1, not -2. kNow - 1 puts the file one second after 1970 began, which gives 19675 days.
  const Case cases[] = {{0, 0},           {kDay - 1, 0}, {kDay, 1},       {5 * kDay + 100, 5},
                        {-(kDay - 1), 0}, {-kDay, -1},   {-kDay - 1, -1}, {kNow - 1, 19675},
                        {kNow, 0},        {kNow + 10, 0}};
  home.file(".config/timekeeper/f", 1);
  for (const auto& c : cases) {
    stamp(".config/timekeeper/f", c.age);
    stamp(".config/timekeeper", 400 * kDay + kNow); // before 1970: never the newest
    const auto usage = discover_usage("Timekeeper", "", env);
    EXPECT_EQ(usage.days_since_used, c.days) << c.age;
    EXPECT_EQ(usage.last_used.empty(), c.age > kNow) << c.age; // 1970-01-01T00:00:00 is shown
  }
}

// Emptying an idle program's caches is our own doing: its last use stays where it was, however
// the cleaning changed the caches' times.
TEST(DiscoveryAfterCleaning, AnIdleProgramStaysIdleOnceItsCachesAreEmptied) {
#ifdef _WIN32
  GTEST_SKIP()
      << "the fixture lays out the XDG folders; the Windows home keeps its data in AppData";
#endif
  test::TempTree home;
  core::Env env = test::env_for_home(home.root());
  // This environment runs on the real clock, so the stamps are taken a year before the real now.
  const std::int64_t year_ago = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count() -
                                365 * 86400;
  home.file(".config/Zedcraft/settings.ini", 10);
  home.file(".config/Zedcraft/Cache/data_1/blob", 4000);
  home.file(".config/Zedcraft/Cache/index", 100);
  home.file(".config/Zedcraft/Default/GPUCache/shader", 300);
  home.file(".local/share/zedcraft/logs/run.log", 50);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.root())) {
    home.set_times(std::filesystem::relative(entry.path(), home.root()).string(), year_ago,
                   year_ago);
  }
  const auto before = discover_usage("Zedcraft", "", env);
  ASSERT_EQ(before.days_since_used, 365);
  // The caches are Cache, Default/GPUCache and the logs folder under .local/share/zedcraft.
  ASSERT_EQ(before.cache_paths.size(), 3U);

  const auto cleaned = clean_app_cache({before.cache_paths}, env);
  ASSERT_TRUE(cleaned.ok());
  // The count is one per folder emptied.
  ASSERT_EQ(cleaned.value().deleted_count, 3U);
  ASSERT_FALSE(std::filesystem::exists(home.path(".config/Zedcraft/Cache/index")));

  const auto after = discover_usage("Zedcraft", "", env);
  EXPECT_EQ(after.days_since_used, 365);
  EXPECT_EQ(after.last_used, before.last_used);
  // The folders stay in place but hold nothing.
  EXPECT_EQ(after.cache_size, 0U);
}

TEST_F(Discovery, WithoutAHomeOnlyTheLocationCounts) {
  home.file(".config/lonely/Cache/f", 3);
  home.file("opt/lonely/f", 1);
  stamp("opt/lonely/f", 2 * kDay);
  // The walk counts the location folder itself, so it is stamped as well; left alone, its fresh
  // creation time would be the newest and give 0 days.
  stamp("opt/lonely", 2 * kDay);
  // With no home, no data or cache folder is searched; only the install location can give a time.
  env.places.home = "";
  const auto usage = discover_usage("Lonely", home.path("opt/lonely"), env);
  EXPECT_EQ(usage.days_since_used, 2);
  EXPECT_TRUE(usage.cache_paths.empty());
  EXPECT_TRUE(app_data_folders(env.places).empty());
}

} // namespace
} // namespace cindral::cmd
