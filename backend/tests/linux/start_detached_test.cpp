// Detached programs (uninstallers, the file manager fallback) share no descriptor with us: their
// standard streams are /dev/null and nothing else is inherited, so a reader of our output sees its
// end as soon as we exit, not when the detached program does.
#include "platform/process.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace cindral::test {
namespace {

// Waits for a file the detached program writes last (by rename, so it is complete when seen).
std::string wait_and_read_detached(const TempTree& tree, const std::string& relative) {
  for (int i = 0; i < 400 && !tree.exists(relative); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return tree.exists(relative) ? tree.read(relative) : "(never written)";
}

// A shell command line that writes the descriptors its shell holds, one "number target" a line,
// to `fds` in the fixture. The listing runs in a child of that shell and opens its output itself
// (a redirection would be made in the shell), so it sees exactly the shell's descriptors.
std::string list_descriptors_script(const TempTree& tree) {
  const std::string dir = "'" + tree.root() + "'";
  return "find /proc/$$/fd -mindepth 1 -fprintf " + dir + "/fds.tmp '%f %l\\n'; sort -n -o " + dir +
         "/fds.sorted " + dir + "/fds.tmp; mv " + dir + "/fds.sorted " + dir + "/fds";
}

constexpr const char* kOnlyNull = "0 /dev/null\n1 /dev/null\n2 /dev/null\n";

TEST(StartDetached, TheProgramHoldsOnlyNullStandardStreams) {
  TempTree tree;
  // Descriptors a careless caller left inheritable: neither may reach the program.
  const int leaked_file = open("/dev/zero", O_RDONLY); // NOLINT(android-cloexec-open)
  int leaked_pipe[2];
  ASSERT_GE(leaked_file, 0);
  ASSERT_EQ(pipe(leaked_pipe), 0);
  auto r = platform::start_detached({"/bin/sh", "-c", list_descriptors_script(tree)});
  close(leaked_file);
  close(leaked_pipe[0]);
  close(leaked_pipe[1]);
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(wait_and_read_detached(tree, "fds"), kOnlyNull);
}

// From a process started with its standard streams closed, the report pipe is made on 0 and 1;
// redirecting the streams must not lose it, and the program still gets all three as /dev/null.
TEST(StartDetached, WorksWhenOurStandardStreamsAreClosed) {
  TempTree tree;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(0);
    close(1);
    close(2);
    const bool missing_reported = !platform::start_detached({"/no/such/program"}).ok();
    const bool started =
        platform::start_detached({"/bin/sh", "-c", list_descriptors_script(tree)}).ok();
    _exit(missing_reported && started ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(wait_and_read_detached(tree, "fds"), kOnlyNull);
}

// `cindral-cli uninstall_app ... | cat`: the pipe ends when the CLI exits. The uninstaller waits
// for a file that the test makes only after the CLI's output has ended, and writes its marker
// after that; while it held our output, the output would end only when it gave up waiting.
TEST(StartDetached, TheCliOutputEndsBeforeTheUninstallerDoes) {
  TempTree tree;
  const std::string dir = "'" + tree.root() + "'";
  const std::string script =
      "i=0; while [ ! -e " + dir + "/go ] && [ $i -lt 400 ]; do sleep 0.05; " +
      "i=$((i+1)); done; if [ -e " + dir + "/go ]; then echo went; else " + "echo gave up; fi > " +
      dir + "/marker.tmp; mv " + dir + "/marker.tmp " + dir + "/marker";
  const nlohmann::json args = {{"uninstallString", script}, {"quiet", true}};
  auto r = run_process({cli_path(), "uninstall_app", args.dump()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");
  EXPECT_FALSE(tree.exists("marker")) << "the output ended only when the uninstaller had ended";
  tree.text_file("go", "");
  EXPECT_EQ(wait_and_read_detached(tree, "marker"), "went\n");
}

TEST(StartDetached, TheUninstallerStartedByTheCliHoldsOnlyNullStreams) {
  TempTree tree;
  const nlohmann::json args = {{"uninstallString", list_descriptors_script(tree)}, {"quiet", true}};
  auto r = run_process({cli_path(), "uninstall_app", args.dump()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(wait_and_read_detached(tree, "fds"), kOnlyNull);
}

} // namespace
} // namespace cindral::test
