// Interoperability: what cindral-cli delete_items puts in the trash is listed by trash-cli's
// trash-list and brought back byte-identical by trash-restore.
#include "support/disk_usage.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cindral::test {
namespace {

// trash-cli lives in /usr/bin; found through the shell so PATH decides, as for a user.
ProcessOutput trash_cli(const std::string& script, const std::string& home,
                        const std::string& folder) {
  return run_process({"/bin/sh", "-c", script, "sh", folder},
                     {{"HOME", home}, {"XDG_DATA_HOME", home + "/.local/share"}});
}

TEST(TrashCli, ListsAndRestoresWhatDeleteItemsTrashed) {
  if (trash_cli("command -v trash-list && command -v trash-restore", "/", "").exit_code != 0) {
    GTEST_SKIP() << "trash-cli is not installed";
  }
  TempTree tree;
  const std::string home = tree.dir("home");
  const std::string content = std::string("first line\n\0binary\xFF", 19) + std::string(5000, 'z');
  const std::string file = tree.text_file("home/My Docs/report 100%.txt", content);
  tree.text_file("home/My Docs/sibling.txt", "stays");

  const nlohmann::json args = {
      {"items", {{{"path", file}, {"size", content.size()}, {"move_to_trash", true}}}}};
  const std::uint64_t blocks = allocated_bytes(file);
  auto deleted = run_process({cli_path(), "delete_items", args.dump()}, {{"HOME", home}});
  ASSERT_EQ(deleted.exit_code, 0) << deleted.err;
  // A move frees nothing; the bytes it moved are the file's blocks, as stat had them.
  EXPECT_EQ(deleted.out, R"({"freed_space":0,"deleted_count":1,"errors":[],"moved_to_trash":)" +
                             std::to_string(blocks) + R"(,"outcomes":[{"path":)" +
                             nlohmann::json(file).dump() + R"(,"kind":"gone","message":""}]})" +
                             "\n");
  EXPECT_FALSE(tree.exists("home/My Docs/report 100%.txt"));
  EXPECT_EQ(tree.read("home/My Docs/sibling.txt"), "stays");

  auto listed = trash_cli("trash-list", home, "");
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find(" " + file + "\n"), std::string::npos) << listed.out;

  auto restored = trash_cli("cd \"$1\" && echo 0 | trash-restore \"$1\"", home, home + "/My Docs");
  EXPECT_EQ(restored.exit_code, 0) << restored.err;
  EXPECT_EQ(tree.read("home/My Docs/report 100%.txt"), content);
  // trash-list also shows the trash of every mounted volume, which tests running beside this
  // one may fill; only this fixture's entry must be gone.
  EXPECT_EQ(trash_cli("trash-list", home, "").out.find(tree.root()), std::string::npos);
}

} // namespace
} // namespace cindral::test
