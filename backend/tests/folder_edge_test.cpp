// The folder edge and the bounded folder stack on real trees: a listing parked part-way and read
// on from memory, a stack deeper than the handles it may hold, and what a parked folder is taken
// up as again after it moved, was replaced, or gave its name to a link to itself.
#include "core/bounded_folder_stack.hpp"
#include "core/folder_edge.hpp"
#include "support/temp_tree.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace cindral {
namespace {

namespace fs = std::filesystem;
using core::BoundedFolderStack;
using core::FolderEntry;
using core::FolderHandle;
using core::FolderIdentity;
using core::FolderReader;

FolderHandle open_at(const std::string& path) {
  core::FolderOpen opened = core::open_folder(path);
  EXPECT_EQ(opened.error, 0) << path;
  return std::move(opened.folder);
}

FolderIdentity folder_identity_of(const std::string& path) {
  FolderIdentity id;
  EXPECT_EQ(core::folder_identity(open_at(path), id), 0) << path;
  return id;
}

// Long names, so that a few hundred fill one read of a listing on either system.
std::string long_name(int i) {
  return "a-name-long-enough-that-a-few-hundred-of-them-fill-one-read-" + std::to_string(i);
}

struct ReadCase {
  const char* name;
  int files;
  int read_before_parking;
};

class FolderReaderParked : public testing::TestWithParam<ReadCase> {};

TEST_P(FolderReaderParked, gives_every_name_once_through_the_handle_and_then_from_memory) {
  test::TempTree tree;
  tree.dir("big");
  std::set<std::string> expected;
  for (int i = 0; i < GetParam().files; ++i) {
    tree.file("big/" + long_name(i));
    expected.insert(long_name(i));
  }
  FolderHandle folder = open_at(tree.path("big"));
  FolderReader reader;
  FolderEntry entry;
  std::multiset<std::string> seen;
  for (int i = 0; i < GetParam().read_before_parking && reader.next(folder, entry); ++i) {
    seen.emplace(entry.name);
  }
  EXPECT_EQ(reader.read_rest(folder), 0);
  folder.reset(); // parked: what is left comes from memory alone
  while (reader.next(folder, entry)) {
    seen.emplace(entry.name);
    EXPECT_TRUE(!entry.kind_known || entry.kind == core::EntryKind::File) << entry.name;
  }
  EXPECT_EQ(reader.take_error(), 0);
  EXPECT_EQ(seen.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected);

  // The same reader serves the next folder from its start.
  tree.file("small/one");
  tree.dir("small/two");
  reader.reset();
  const FolderHandle small = open_at(tree.path("small"));
  std::set<std::string> names;
  while (reader.next(small, entry)) {
    names.emplace(entry.name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"one", "two"}));
}

INSTANTIATE_TEST_SUITE_P(Table, FolderReaderParked,
                         testing::Values(ReadCase{"empty", 0, 0},
                                         ReadCase{"one_name_parked_unread", 1, 0},
                                         ReadCase{"many_reads_parked_unread", 900, 0},
                                         ReadCase{"parked_after_one_name", 900, 1},
                                         ReadCase{"parked_in_the_last_read", 900, 850},
                                         ReadCase{"parked_at_the_end", 900, 900}),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain c1/c2/.../cN below the tree's root; the paths by level, the root at 0.
struct Chain {
  std::vector<std::string> paths;
  std::vector<std::string> names; // of each level in the one below it ("" for the root)
};

Chain make_chain(test::TempTree& tree, int levels) {
  Chain chain{{tree.root()}, {""}};
  std::string relative;
  for (int level = 1; level <= levels; ++level) {
    chain.names.push_back("c" + std::to_string(level));
    relative += (level > 1 ? "/" : "") + chain.names.back();
    chain.paths.push_back(tree.dir(relative));
  }
  return chain;
}

void push_chain(BoundedFolderStack& stack, const Chain& chain) {
  stack.push(open_at(chain.paths[0]));
  for (std::size_t level = 1; level < chain.paths.size(); ++level) {
    core::FolderOpen child =
        core::open_child_folder(stack.top(), chain.names[level].c_str(), core::kAnyDevice);
    ASSERT_EQ(child.error, 0) << chain.paths[level];
    stack.push(std::move(child.folder));
  }
}

TEST(BoundedFolderStack, holds_at_most_its_limit_and_takes_every_folder_up_again) {
  test::TempTree tree;
  const Chain chain = make_chain(tree, 12);
  for (const bool by_name : {false, true}) {
    std::vector<std::size_t> parked;
    BoundedFolderStack stack(4, [&](std::size_t level, const FolderHandle& folder) {
      EXPECT_TRUE(folder.valid()) << "parked after its handle closed";
      parked.push_back(level);
    });
    push_chain(stack, chain);
    EXPECT_EQ(stack.open_count(), 4U);
    EXPECT_EQ(parked, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    BoundedFolderStack::NameAt name_at = nullptr;
    if (by_name) {
      name_at = [&chain](std::size_t level) -> std::string_view { return chain.names[level]; };
    }
    while (stack.size() > 1) {
      ASSERT_EQ(stack.pop(name_at), 0) << "by name " << by_name;
      const std::size_t level = stack.size() - 1;
      ASSERT_TRUE(stack.top().valid());
      EXPECT_EQ(stack.identity(level), folder_identity_of(chain.paths[level])) << level;
      EXPECT_LE(stack.open_count(), 4U);
    }
  }
}

// Changes the tree while c1..c4 are parked and c5 is open; false when this system cannot.
using Change = bool (*)(const Chain& chain);

bool rename_ok(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return !error;
}

struct ParkedCase {
  const char* name;
  Change change;
  int by_name; // what taking c4 up again answers, coming down from the root by name allowed
  int by_dots; // and through c5's ".." alone
  // Windows finds a folder's parent through the folder's path, which Wine does not follow when
  // an open folder or one above it is renamed: there, for a case that moves folders, only what
  // holds everywhere is checked (an answer of 0 holds c4 itself, any other leaves it parked).
  bool moves_open_folders;
};

bool answers_exactly(const ParkedCase& c) {
#ifdef _WIN32
  return !c.moves_open_folders;
#else
  (void)c;
  return true;
#endif
}

class ParkedFolder : public testing::TestWithParam<ParkedCase> {};

TEST_P(ParkedFolder, is_taken_up_again_only_as_itself) {
  for (const bool by_name : {true, false}) {
    test::TempTree tree;
    const Chain chain = make_chain(tree, 5);
    const FolderIdentity c4 = folder_identity_of(chain.paths[4]);
    BoundedFolderStack stack(2);
    push_chain(stack, chain);
    ASSERT_FALSE(stack.at(4).valid());
    if (!GetParam().change(chain)) {
      GTEST_SKIP() << "this system does not make the change while the folders are open";
    }
    const BoundedFolderStack::NameAt name_at = [&chain](std::size_t level) -> std::string_view {
      return chain.names[level];
    };
    const int answer = stack.pop(by_name ? name_at : nullptr);
    if (answers_exactly(GetParam())) {
      EXPECT_EQ(answer, by_name ? GetParam().by_name : GetParam().by_dots) << "by name " << by_name;
    }
    ASSERT_EQ(stack.size(), 5U);
    EXPECT_EQ(stack.at(4).valid(), answer == 0);
    if (answer == 0) {
      EXPECT_EQ(stack.identity(4), c4);
    } else if (by_name && fs::exists(chain.paths[3])) {
      // The folders below were left alone: leaving c4 takes c3 up from the root.
      EXPECT_EQ(stack.pop(name_at), 0);
      EXPECT_EQ(stack.identity(3), folder_identity_of(chain.paths[3]));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParkedFolder,
    testing::Values(ParkedCase{"whole_chain_moved",
                               [](const Chain& chain) {
                                 return rename_ok(chain.paths[1], chain.paths[0] + "/moved");
                               },
                               0, 0, true},
                    ParkedCase{"left_folder_moved_out",
                               [](const Chain& chain) {
                                 return rename_ok(chain.paths[5], chain.paths[0] + "/away");
                               },
                               0, core::kFolderReplaced, true},
                    ParkedCase{"parked_folder_replaced_by_another",
                               [](const Chain& chain) {
                                 std::error_code error;
                                 return rename_ok(chain.paths[5], chain.paths[0] + "/away") &&
                                        rename_ok(chain.paths[4], chain.paths[3] + "/c4-old") &&
                                        fs::create_directory(chain.paths[4], error);
                               },
                               core::kFolderReplaced, core::kFolderReplaced, false},
                    ParkedCase{"parked_folder_renamed_and_linked_at_its_name",
                               [](const Chain& chain) {
                                 std::error_code error;
                                 fs::create_directory_symlink("c4-real", chain.paths[4] + "-link",
                                                              error);
                                 return !error &&
                                        rename_ok(chain.paths[5], chain.paths[0] + "/away") &&
                                        rename_ok(chain.paths[4], chain.paths[3] + "/c4-real") &&
                                        rename_ok(chain.paths[4] + "-link", chain.paths[4]);
                               },
                               ELOOP, core::kFolderReplaced, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace cindral
