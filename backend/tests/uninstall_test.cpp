// uninstall_app: blanks refused without starting anything, a command line started detached and
// never waited for, and the Windows command-line quoting as a table.
#include "commands/commands.hpp"
#include "platform/process.hpp"
#include "support/temp_tree.hpp"

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

namespace cindral::test {
namespace {

// Polls up to 200 times, 50 ms apart, so it gives up after about ten seconds; it returns true as
// soon as the file appears.
bool wait_for(const TempTree& tree, const std::string& relative) {
  for (int i = 0; i < 200 && !tree.exists(relative); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return tree.exists(relative);
}

TEST(UninstallApp, BlanksAreRefusedAndNothingStarts) {
  TempTree tree;
  const auto env = env_for_home(tree.root());
  // An empty text, spaces alone and mixed whitespace each count as blank, so each must get the
  // same refusal.
  for (const char* text : {"", "   ", " \t\n "}) {
    auto r = cmd::uninstall_app({text, false}, env);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "No uninstaller registered for this application.");
  }
}

TEST(UninstallApp, StartsTheTrimmedTextDetachedWithoutWaiting) {
  TempTree tree;
  const auto env = env_for_home(tree.root());
  // The command waits for a go file that is only made after the command has answered.
  const std::string text = "  cd '" + tree.root() + "' && while [ ! -e go ]; do sleep 0.05; done;" +
                           " printf '%s' \"$0\" > marker  ";
  // The same text runs with both quiet settings; go and marker are removed first so a file left by
  // the previous run cannot satisfy this run's checks.
  for (bool quiet : {true, false}) {
    std::remove(tree.path("go").c_str());
    std::remove(tree.path("marker").c_str());
    auto r = cmd::uninstall_app({text, quiet}, env);
    ASSERT_TRUE(r.ok()) << r.error().text;
    // The started shell is still waiting for go, so marker cannot exist yet; had the call waited
    // for the command to finish, it would never have returned.
    EXPECT_FALSE(tree.exists("marker"));
    tree.text_file("go", "");
    ASSERT_TRUE(wait_for(tree, "marker"));
    // In a shell run with -c, "$0" is the shell's own name, so a marker holding /bin/sh shows that
    // the text was handed to /bin/sh.
    EXPECT_EQ(tree.read("marker"), "/bin/sh");
  }
  // Reaped by the system, not left to us as a zombie.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The text goes to a shell, so a missing program fails inside that shell; starting the shell
// itself still succeeds.
TEST(UninstallApp, StartsEvenWhenTheNamedProgramDoesNotExist) {
  TempTree tree;
  auto r = cmd::uninstall_app({"/no/such/uninstaller --quiet", true}, env_for_home(tree.root()));
  EXPECT_TRUE(r.ok());
}

TEST(StartDetached, ReportsAProgramThatCannotStart) {
  auto r = platform::start_detached({"/no/such/program"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text, "No such file or directory (os error 2)");
}

TEST(WindowsCommandLine, QuotesAsTheCRuntimeParsesBack) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {{"cmd", "/C", "start", "", "/B", "cmd", "/C", "MsiExec.exe /X{1234}"},
       R"(cmd /C start "" /B cmd /C "MsiExec.exe /X{1234}")"},
      {{"plain"}, "plain"},
      {{""}, R"("")"},
      {{"tab\there"}, "\"tab\there\""},
      {{R"("C:\Program Files\App\unins000.exe" /SILENT)"},
       R"("\"C:\Program Files\App\unins000.exe\" /SILENT")"},
      {{R"(a"b)"}, R"(a\"b)"},
      {{R"(back\\"quote)"}, R"(back\\\\\"quote)"},
      {{R"(C:\dir\)"}, R"(C:\dir\)"},
      {{R"(C:\my dir\)"}, R"("C:\my dir\\")"},
      {{R"(a\b c)"}, R"("a\b c")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::windows_command_line(c.args), c.line);
  }
}

} // namespace
} // namespace cindral::test
