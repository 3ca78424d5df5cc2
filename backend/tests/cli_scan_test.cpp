// `cindral-cli scan` on fixture homes: a stage that fails is named with its reason while every
// other stage still runs and reports, and only a scan that could not run at all fails.
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"
#include "support/units.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cindral::test {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Everything the scan reads of a user lives below `home`, never in the machine's real home.
Env home_env(const std::string& home) {
  return {{"HOME", home},
          {"XDG_CONFIG_HOME", home + "/.config"},
          {"XDG_DATA_HOME", home + "/.local/share"},
          {"XDG_CACHE_HOME", home + "/.cache"},
          {"XDG_STATE_HOME", home + "/.local/state"}};
}

bool scan_output_has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CliScan, AFailedStageIsNamedAndTheOthersStillReport) {
#ifdef _WIN32
  GTEST_SKIP() << "the home comes from $HOME here; Windows takes the profile folder";
#endif
  enum class Downloads { Missing, File, Folder };
  struct Case {
    const char* name;
    Downloads downloads;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const Case cases[] = {
      // A standard folder that does not exist holds nothing: no failure.
      {"home without Downloads",
       Downloads::Missing,
       {"Old downloads (60 days)\n  0 items, ",
        "Large files (50 MB and more)\n  1 item, 60.0 MB\n"},
       {"failed", "Stages that failed"}},
      {"Downloads is a file",
       Downloads::File,
       {"Old downloads (60 days)\n  failed: Not a directory (os error 20)\n",
        "Stages that failed (the others are reported above):\n"
        "  Old downloads: Not a directory (os error 20)\n",
        "Large files (50 MB and more)\n  1 item, 60.0 MB\n", "/Documents/film.mkv\n",
        "Temporary files\n  ", "Applications\n  "},
       {}},
      {"home with Downloads",
       Downloads::Folder,
       {"Old downloads (60 days)\n  1 item, ", "/Downloads/setup.iso\n", "/Documents/film.mkv\n"},
       {"failed", "Stages that failed"}},
  };
  for (const auto& c : cases) {
    TempTree tree;
    const std::string home = tree.dir("home");
    // Over the 50 MiB floor, and 60.0 MB in the report, which counts MB of 10^6 bytes.
    tree.file("home/Documents/film.mkv", 60'000'000);
    if (c.downloads == Downloads::Folder) {
      tree.file("home/Downloads/setup.iso", 2 * kMb);
      tree.set_times("home/Downloads/setup.iso", now - 90 * kDay, now - 90 * kDay);
    } else if (c.downloads == Downloads::File) {
      tree.file("home/Downloads", 10);
    }
    auto r = run_process({cli_path(), "scan"}, home_env(home));
    EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << r.err;
    for (const auto& part : c.present) {
      EXPECT_TRUE(scan_output_has(r.out, part)) << c.name << ": no `" << part << "` in\n" << r.out;
    }
    for (const auto& part : c.absent) {
      EXPECT_FALSE(scan_output_has(r.out, part)) << c.name << ": `" << part << "` in\n" << r.out;
    }
  }
}

// A report nobody can read is a scan that did not happen.
TEST(CliScan, AnUnwritableReportFails) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /bin/sh and /dev/full";
#endif
  TempTree tree;
  const std::string home = tree.dir("home");
  auto r =
      run_process({"/bin/sh", "-c", "exec \"$0\" scan >/dev/full", cli_path()}, home_env(home));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "cindral-cli: the scan report could not be written\n");
}

TEST(CliScan, VersionComesFromTheBuild) {
  auto r = run_process({cli_path(), "--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "cindral-cli " CINDRAL_VERSION "\n");
}

} // namespace
} // namespace cindral::test
