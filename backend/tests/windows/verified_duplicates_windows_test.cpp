// The verified duplicates on Windows from search to recycle bin, on a tree reached through drive
// Z: (Wine's view of the host's root): the groups found there, and what the trash command moves
// and keeps: never every copy of a group, never a copy whose kept twin changed since.
#include "commands/commands.hpp"
#include "core/duplicate_scan.hpp"
#include "support/temp_tree.hpp"
#include "windows/support/host_link.hpp"
#include "windows/support/recycle_bin_count.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace cindral::test {
namespace {

using KeptGroups = std::vector<std::vector<std::string>>;

KeptGroups kept_groups_of(const cmd::KeptDuplicates& kept) {
  KeptGroups out;
  for (const auto& group : kept.groups) {
    auto& paths = out.emplace_back();
    for (const auto& copy : group.group.copies) {
      paths.push_back(copy.path);
    }
  }
  return out;
}

// home\data: one.bin three times (a, b, c), x.txt and y.txt twice, u.bin like x.txt but for one
// byte in the middle; `data` is the folder as drive Z: reaches it.
struct ThroughDriveZ {
  TempTree tree;
  core::Env env = env_for_home(tree.dir("home"));
  std::string data;
  std::string five = std::string(2500, 'a') + std::string(2500, 'b');
  std::string three = std::string(3000, 'x');

  ThroughDriveZ() {
    for (const char* folder : {"a", "b", "c"}) {
      tree.text_file("home/data/" + std::string(folder) + "/one.bin", five);
    }
    tree.text_file("home/data/x.txt", three);
    tree.text_file("home/data/y.txt", three);
    std::string other = three;
    other[1500] = 'o';
    tree.text_file("home/data/u.bin", other);
    data = through_drive_z(tree.path("home/data")).value_or("");
  }
  std::string at(const std::string& relative) const { return data + "\\" + relative; }

  cmd::KeptDuplicates verify() const {
    core::DuplicateScanProgress progress;
    core::DuplicateScanOptions options;
    options.min_size = 1;
    auto found = core::find_verified_duplicates(data, options, progress);
    EXPECT_TRUE(found.ok()) << found.error().text;
    return cmd::keep_duplicates(found.ok() ? std::move(found).value()
                                           : core::DuplicateScanResult{});
  }
};

TEST(VerifiedDuplicatesWindows, GroupsFoundThroughDriveZKeepTheirLastCopy) {
  ThroughDriveZ f;
  if (f.data.empty()) {
    GTEST_SKIP() << "not under Wine: no drive Z: showing the host's root";
  }
  ASSERT_TRUE(f.data.starts_with("Z:\\")) << f.data;
  auto kept = f.verify();
  EXPECT_TRUE(kept.complete);
  EXPECT_EQ(kept.skipped, 0U);
  EXPECT_EQ(kept_groups_of(kept),
            (KeptGroups{{f.at("a\\one.bin"), f.at("b\\one.bin"), f.at("c\\one.bin")},
                        {f.at("x.txt"), f.at("y.txt")}}));
  const std::int64_t binned = items_in_recycle_bin();
  ASSERT_GE(binned, 0) << "the recycle bin cannot be counted";

  // Every copy of a group chosen: the group is refused whole.
  const auto every = cmd::trash_kept_duplicates(kept, {f.at("x.txt"), f.at("y.txt")}, f.env);
  EXPECT_EQ(every.deleted_count, 0U);
  EXPECT_EQ(every.errors.size(), 2U);
  // A copy whose only kept twin changed since the verification stays.
  f.tree.text_file("home/data/y.txt", f.three.substr(0, 2999) + "z");
  const auto changed = cmd::trash_kept_duplicates(kept, {f.at("x.txt")}, f.env);
  EXPECT_EQ(changed.deleted_count, 0U);
  ASSERT_EQ(changed.errors.size(), 1U);
  EXPECT_NE(changed.errors[0].find(" differ"), std::string::npos) << changed.errors[0];
  // Two copies of three go to the bin; the third stays, the last of its group.
  const auto two =
      cmd::trash_kept_duplicates(kept, {f.at("a\\one.bin"), f.at("b\\one.bin")}, f.env);
  EXPECT_TRUE(two.errors.empty()) << (two.errors.empty() ? "" : two.errors[0]);
  EXPECT_EQ(two.deleted_count, 2U);
  EXPECT_EQ(items_in_recycle_bin(), binned + 2);
  const auto last = cmd::trash_kept_duplicates(kept, {f.at("c\\one.bin")}, f.env);
  EXPECT_EQ(last.deleted_count, 0U);
  EXPECT_EQ(items_in_recycle_bin(), binned + 2);

  EXPECT_FALSE(f.tree.exists("home/data/a/one.bin"));
  EXPECT_FALSE(f.tree.exists("home/data/b/one.bin"));
  EXPECT_EQ(f.tree.read("home/data/c/one.bin"), f.five);
  EXPECT_EQ(f.tree.read("home/data/x.txt"), f.three);
  EXPECT_EQ(f.tree.read("home/data/y.txt"), f.three.substr(0, 2999) + "z");
  EXPECT_TRUE(f.tree.exists("home/data/u.bin"));
}

} // namespace
} // namespace cindral::test
