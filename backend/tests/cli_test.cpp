// cindral-cli as a user runs it: exit codes and which stream carries what.
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cindral::test {
namespace {

// HOME points at a fresh temporary tree, so the home_dir key of the JSON answer can be compared
// with a known path; a successful call must leave stderr empty and put only parseable JSON on
// stdout.
TEST(Cli, SuccessGoesToStdout) {
#ifdef _WIN32
  GTEST_SKIP() << "the home comes from $HOME here; Windows takes the profile folder";
#endif
  TempTree home;
  auto r = run_process({cli_path(), "get_system_info"}, {{"HOME", home.root()}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  auto value = nlohmann::json::parse(r.out);
  EXPECT_EQ(value["home_dir"], home.root());
}

// Unknown commands and argument errors share exit status 1; only the stream and the exact text
// tell them apart, and stdout must stay empty for both.
TEST(Cli, ErrorsGoToStderrWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"Get_Drives", "{}"}, "Command Get_Drives not found\n"},
      {{"scan_categories", "{}"},
       "invalid args `driveLetter` for command `scan_categories`: command scan_categories "
       "missing required key driveLetter\n"},
  };
  for (const auto& c : cases) {
    // The program path comes first, followed by the case's command name and its JSON argument
    // text, as a user would type them.
    std::vector<std::string> argv = {cli_path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = run_process(argv);
    EXPECT_EQ(r.exit_code, 1) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Only the start of the text is fixed (rfind with position 0 is a starts-with test), because
  // what follows the colon comes from the number decoder.
  auto r = run_process({cli_path(), "find_large_files", R"({"dirPath":"/","minSizeMb":50.5})"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("invalid args `minSizeMb` for command `find_large_files`: ", 0), 0U);
}

// Malformed JSON and a missing command are usage errors with status 2, kept apart from the status
// 1 of a command that ran and failed; --help succeeds and prints usage that names commands such as
// empty_recycle_bin.
TEST(Cli, UsageErrors) {
  auto bad_json = run_process({cli_path(), "get_drives", "{not json"});
  EXPECT_EQ(bad_json.exit_code, 2);
  EXPECT_NE(bad_json.err.find("not valid JSON"), std::string::npos);
  auto no_args = run_process({cli_path()});
  EXPECT_EQ(no_args.exit_code, 2);
  auto help = run_process({cli_path(), "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("usage: cindral-cli"), std::string::npos);
  EXPECT_NE(help.out.find("empty_recycle_bin"), std::string::npos);
}

// The whole program, as a user or a script would run it, refuses to remove or empty the home.
TEST(Cli, TheHomeIsNeverRemovedOrEmptied) {
#ifdef _WIN32
  GTEST_SKIP() << "the home comes from $HOME here; Windows takes the profile folder";
#endif
  // The private key and the document below home are the files that must survive every call.
  TempTree tree;
  const std::string home = tree.path("home");
  tree.text_file("home/.ssh/id_ed25519", "key");
  tree.text_file("home/Documents/thesis.txt", "chapter one");
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_CACHE_HOME", home + "/.cache"},
      {"XDG_STATE_HOME", home + "/.local/state"}};
  // Three spellings of one directory: plain, with a trailing slash and with a trailing "/.", each
  // of which must be recognised as the home.
  const std::string spellings[] = {home, home + "/", home + "/."};
  for (const auto& target : spellings) {
    // move_to_trash false asks for permanent deletion.
    const nlohmann::json item = {{"path", target}, {"size", 1}, {"move_to_trash", false}};
    const nlohmann::json calls[] = {
        {{"command", "delete_items"}, {"args", {{"items", {item}}}}},
        {{"command", "clean_app_cache"}, {"args", {{"paths", {target}}}}}};
    for (const auto& c : calls) {
      // A refusal is an error inside the answer, not a failed command, so the exit code is still 0
      // while deleted_count stays 0.
      auto r = run_process({cli_path(), c["command"], c["args"].dump()}, env);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      const auto answer = nlohmann::json::parse(r.out);
      EXPECT_EQ(answer["deleted_count"], 0);
      // ASSERT, so errors[0] is never read when the list is empty or longer than one.
      ASSERT_EQ(answer["errors"].size(), 1U) << r.out;
      EXPECT_EQ(answer["errors"][0].get<std::string>().rfind(target + ": refused: ", 0), 0U)
          << r.out;
    }
  }
  // Checked after all six calls: none of them removed anything below home.
  EXPECT_EQ(tree.read("home/.ssh/id_ed25519"), "key");
  EXPECT_EQ(tree.read("home/Documents/thesis.txt"), "chapter one");
}

} // namespace
} // namespace cindral::test
