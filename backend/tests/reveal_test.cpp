// open_in_explorer through cindral-cli with stand-in gdbus and gio programs on PATH: the
// ShowItems call with the item's URI, and the containing folder opened when no file manager
// answers. The helper is never waited for, so the test waits for its marker files.
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace cindral::test {
namespace {

std::string wait_and_read_reveal(const TempTree& tree, const std::string& relative) {
  for (int i = 0; i < 200 && !tree.exists(relative); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let the writer finish
  return tree.exists(relative) ? tree.read(relative) : "(never started)";
}

void fake_program(TempTree& tree, const std::string& name) {
  const std::string path =
      tree.text_file("bin/" + name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$MARKERS/" + name +
                                        "\"\nexit \"${GDBUS_EXIT:-0}\"\n");
  chmod(path.c_str(), 0755);
}

TEST(OpenInExplorer, AsksTheFileManagerThenFallsBackToTheFolder) {
  for (const char* gdbus_exit : {"0", "1"}) {
    TempTree tree;
    fake_program(tree, "gdbus");
    fake_program(tree, "gio");
    const std::string item = tree.text_file("My Files/a b's.txt", "x");
    const std::string args = R"({"path":")" + item + R"("})";
    auto r = run_process({cli_path(), "open_in_explorer", args},
                         {{"PATH", tree.path("bin") + ":/usr/bin:/bin"},
                          {"MARKERS", tree.root()},
                          {"GDBUS_EXIT", gdbus_exit}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "null\n");
    const std::string uri = "file://" + tree.path("My%20Files/a%20b%27s.txt");
    EXPECT_NE(wait_and_read_reveal(tree, "gdbus")
                  .find("org.freedesktop.FileManager1.ShowItems\n['" + uri + "']\n\n"),
              std::string::npos);
    if (std::string(gdbus_exit) == "0") {
      EXPECT_FALSE(tree.exists("gio"));
    } else {
      EXPECT_EQ(wait_and_read_reveal(tree, "gio"), "open\n" + tree.path("My Files") + "\n");
    }
  }
}

// A path given relative to the current folder is made absolute first; from "/" that must not
// double the separator, which would make the URI name a host-less path of another form.
TEST(OpenInExplorer, ARelativePathIsMadeAbsoluteFromTheCurrentFolder) {
  TempTree tree;
  fake_program(tree, "gdbus");
  const std::string item = tree.text_file("dir/item.txt", "x");
  const std::string args = R"({"path":")" + item.substr(1) + R"("})";
  auto r = run_process(
      {"/bin/sh", "-c", "cd / && exec \"$0\" \"$@\"", cli_path(), "open_in_explorer", args},
      {{"PATH", tree.path("bin") + ":/usr/bin:/bin"}, {"MARKERS", tree.root()}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string shown = wait_and_read_reveal(tree, "gdbus");
  EXPECT_NE(shown.find("\n['file://" + item + "']\n"), std::string::npos) << shown;
}

} // namespace
} // namespace cindral::test
