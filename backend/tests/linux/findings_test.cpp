// The searches for findings (large files, old downloads, duplicates, verified duplicates) on a
// fixture: each file's allocation, sparseness and identity as stat gives them, old folders
// measured as du measures them, and nothing inside a trash folder, the home trash's or a
// volume's.
#include "commands/commands.hpp"
#include "support/loop_volume.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"
#include "support/units.hpp"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace cindral::test {
namespace {

constexpr std::int64_t kFindingsNow = 1800000000;
constexpr std::int64_t kOld = kFindingsNow - 400 * 86400;

struct Stat {
  std::uint64_t allocated = 0; // %b blocks of %B bytes
  std::string id;              // "%d:%i"
};

// What stat(1) says of a path, a link not followed.
Stat stat_of(const std::string& path) {
  const auto r = run_process({"/usr/bin/stat", "-c", "%b %B %d %i", path});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::istringstream fields(r.out);
  std::uint64_t blocks = 0, unit = 0, dev = 0, ino = 0;
  fields >> blocks >> unit >> dev >> ino;
  return {blocks * unit, std::to_string(dev) + ":" + std::to_string(ino)};
}

// du's total of a path in bytes: allocated, or apparent with --apparent-size.
std::uint64_t du_of(const std::string& path, bool apparent) {
  std::vector<std::string> argv = {"/usr/bin/du", "-sB1"};
  if (apparent) {
    argv.emplace_back("--apparent-size");
  }
  argv.push_back(path);
  const auto r = run_process(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return std::stoull(r.out);
}

void expect_as_stat_says(const core::FileInfo& file) {
  const Stat st = stat_of(file.path);
  EXPECT_EQ(file.disk_size, st.allocated) << file.path;
  EXPECT_EQ(file.file_id, st.id) << file.path;
  EXPECT_EQ(file.sparse, st.allocated + 64 * 1024 <= file.size) << file.path;
}

core::Env env_at(const std::string& home) {
  return env_for_home(home,
                      std::chrono::system_clock::time_point(std::chrono::seconds(kFindingsNow)));
}

std::map<std::string, core::FileInfo> by_name(const std::vector<core::FileInfo>& files) {
  std::map<std::string, core::FileInfo> out;
  for (const auto& f : files) {
    out[f.name] = f;
  }
  return out;
}

// home: a written file, a sparse image, two names of one file and a copy of it, old downloads
// (a file and a folder deeper than two levels with a hard link and a sparse file inside).
class FindingsFigures : public testing::Test {
protected:
  void SetUp() override {
    tree.dir("home/Downloads");
    tree.text_file("home/dense.bin", std::string(3 * kMb, 'x'));
    tree.file("home/disk.img", 64 * kMb); // sparse: no block written
    tree.text_file("home/a/twin.bin", std::string(2 * kMb, 't'));
    ASSERT_EQ(link(tree.path("home/a/twin.bin").c_str(), tree.path("home/b.bin").c_str()), 0);
    tree.text_file("home/Downloads/setup.iso", std::string(kMb + 7, 'i'));
    tree.set_times("home/Downloads/setup.iso", kOld, kOld);
    tree.text_file("home/Downloads/project/src/lib/deep/x.c", std::string(70000, 'c'));
    ASSERT_EQ(link(tree.path("home/Downloads/project/src/lib/deep/x.c").c_str(),
                   tree.path("home/Downloads/project/x-again.c").c_str()),
              0);
    tree.file("home/Downloads/project/src/lib/deep/hole.img", 5 * kMb);
    tree.set_times("home/Downloads/project", kOld, kOld);
  }
  TempTree tree;
  std::string home = tree.path("home");
};

TEST_F(FindingsFigures, LargeFilesCarryTheirBlocksAndIdentityAsStatGivesThem) {
  const auto found = cmd::find_large_files({home, 1}, env_at(home));
  ASSERT_TRUE(found.ok());
  const auto files = by_name(found.value());
  for (const char* name : {"dense.bin", "disk.img", "twin.bin", "b.bin", "setup.iso"}) {
    ASSERT_EQ(files.count(name), 1U) << name;
    expect_as_stat_says(files.at(name));
  }
  EXPECT_TRUE(files.at("disk.img").sparse);
  EXPECT_FALSE(files.at("dense.bin").sparse);
  EXPECT_EQ(files.at("twin.bin").file_id, files.at("b.bin").file_id);
  EXPECT_NE(files.at("twin.bin").file_id, files.at("dense.bin").file_id);
}

TEST_F(FindingsFigures, DuplicateCandidatesCarryTheirBlocksAndIdentity) {
  tree.text_file("home/c/copy.bin", std::string(2 * kMb, 't'));
  const auto groups = cmd::find_duplicates({home}, env_at(home));
  ASSERT_TRUE(groups.ok());
  ASSERT_FALSE(groups.value().empty());
  const auto& group = groups.value().front();
  EXPECT_EQ(group.size, 2 * kMb);
  ASSERT_EQ(group.files.size(), 3U);
  for (const auto& file : group.files) {
    expect_as_stat_says(file);
  }
}

TEST_F(FindingsFigures, OldFoldersAreMeasuredInFullAsDuMeasuresThem) {
  const auto old = cmd::find_old_downloads({60}, env_at(home));
  ASSERT_TRUE(old.ok()) << old.error().text;
  const auto items = by_name(old.value());
  ASSERT_EQ(items.size(), 2U);
  const auto& folder = items.at("project");
  EXPECT_TRUE(folder.is_dir);
  EXPECT_EQ(folder.size, du_of(folder.path, true));
  EXPECT_EQ(folder.disk_size, du_of(folder.path, false));
  EXPECT_FALSE(folder.sparse);
  EXPECT_EQ(folder.file_id, stat_of(folder.path).id);
  expect_as_stat_says(items.at("setup.iso"));
}

// A loop volume with both per-volume trash forms, besides the home trash: what was trashed is
// never a finding, what sits beside it is.
class FindingsTrash : public testing::Test {
protected:
  // A file of 2 MiB below the home, made of one repeated byte.
  void put(const std::string& relative, char fill) {
    tree.text_file("home/" + relative, std::string(2 * kMb, fill));
  }

  TempTree tree;
  std::string home = tree.dir("home");
  std::string uid = std::to_string(getuid());
};

TEST_F(FindingsTrash, HomeTrashIsNeverAFinding) {
  put("kept.iso", 'k');
  put("copy-of-kept.iso", 'k');
  put(".local/share/Trash/files/kept.iso", 'k');
  put(".local/share/Trash/files/gone.iso", 'g');
  const core::Env env = env_at(home);

  const auto large = cmd::find_large_files({home, 1}, env);
  ASSERT_TRUE(large.ok());
  std::vector<std::string> paths;
  for (const auto& f : large.value()) {
    paths.push_back(f.path);
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{tree.path("home/copy-of-kept.iso"),
                                             tree.path("home/kept.iso")}));

  const auto groups = cmd::find_duplicates({home}, env);
  ASSERT_TRUE(groups.ok());
  ASSERT_EQ(groups.value().size(), 1U);
  EXPECT_EQ(groups.value()[0].count, 2U);

  // Started at the trash itself, a search finds nothing.
  const auto inside = cmd::find_large_files({tree.path("home/.local/share/Trash"), 1}, env);
  ASSERT_TRUE(inside.ok());
  EXPECT_TRUE(inside.value().empty());
}

TEST_F(FindingsTrash, VerifiedDuplicatesLeaveTheTrashOut) {
  put("kept.iso", 'k');
  put("copy-of-kept.iso", 'k');
  put(".local/share/Trash/files/kept.iso", 'k');
  put(".local/share/Trash/files/a.iso", 'a');
  put(".local/share/Trash/files/b.iso", 'a');
  cmd::DuplicatesJob job([](const core::DuplicatesStatus&) {});
  ASSERT_TRUE(cmd::start_duplicates({home, 1}, job, env_at(home)).ok());
  while (job.status().state == "running") {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto listed = cmd::list_verified_duplicates(job);
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  ASSERT_EQ(listed.value().groups.size(), 1U);
  std::vector<std::string> names;
  for (const auto& file : listed.value().groups[0].files) {
    names.push_back(file.name);
    EXPECT_EQ(file.disk_size, stat_of(file.path).allocated) << file.path;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"copy-of-kept.iso", "kept.iso"}));
}

TEST_F(FindingsTrash, VolumeTrashIsNeverAFinding) {
  // The volume is mounted as the Downloads folder: its top holds the volume's trash folders.
  const std::string downloads = tree.path("home/Downloads");
  LoopVolume volume(tree, "home/Downloads");
  REQUIRE_MOUNTED(volume);
  for (const std::string& trash : {".Trash-" + uid, ".Trash/" + uid}) {
    put("Downloads/" + trash + "/files/old.iso", 'o');
    tree.set_times("home/Downloads/" + trash, kOld, kOld);
  }
  tree.set_times("home/Downloads/.Trash", kOld, kOld);
  put("Downloads/old.iso", 'o');
  tree.set_times("home/Downloads/old.iso", kOld, kOld);
  const core::Env env = env_at(home);

  const auto large = cmd::find_large_files({downloads, 1}, env);
  ASSERT_TRUE(large.ok());
  ASSERT_EQ(large.value().size(), 1U);
  EXPECT_EQ(large.value()[0].path, volume.path("old.iso"));

  const auto old = cmd::find_old_downloads({60}, env);
  ASSERT_TRUE(old.ok()) << old.error().text;
  std::vector<std::string> names;
  for (const auto& item : old.value()) {
    names.push_back(item.name);
  }
  EXPECT_EQ(names, std::vector<std::string>{"old.iso"});

  const auto groups = cmd::find_duplicates({downloads}, env);
  ASSERT_TRUE(groups.ok());
  EXPECT_TRUE(groups.value().empty());
}

} // namespace
} // namespace cindral::test
