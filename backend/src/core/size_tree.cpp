// A size tree from a live index: one pass down from the root, entering only folders that can
// hold something kept (a kept folder, or one large enough to hold a large file), so a snapshot of
// a million entries costs a fraction of the build.
#include "core/size_tree.hpp"

#include <algorithm>
#include <vector>

namespace cindral::core {
namespace {

// The larger of an entry's two measures (packed fields are read by value).
std::uint64_t size_tree_larger(const IndexEntry& entry) {
  const std::uint64_t apparent = entry.size;
  const std::uint64_t disk = entry.disk;
  return std::max(apparent, disk);
}

bool size_tree_left_out(const IndexEntry& entry) {
  return entry.mark == IndexMark::Removed || entry.mark == IndexMark::Excluded;
}

// A file's path below the root by its parents' names ("a/b/big.iso").
std::string size_tree_file_path(const ExploreIndex& index, EntryId id) {
  std::vector<std::string_view> names;
  for (EntryId at = id; at != index.root() && at != kNoEntry; at = index.entry(at).parent) {
    names.push_back(index.name(at));
  }
  std::reverse(names.begin(), names.end());
  std::string path;
  for (const std::string_view name : names) {
    if (!path.empty()) {
      path.push_back('/');
    }
    path.append(name);
  }
  return path;
}

struct SizeTreeStep {
  EntryId id = kNoEntry;
  std::uint32_t row = kNoFolderRow; // its row when kept; kNoFolderRow when only passed through
  std::uint32_t depth = 0;
};

} // namespace

SizeTree size_tree_of(const ExploreIndex& index, std::int64_t time, const SizeTreeLimits& limits,
                      bool thresholded) {
  SizeTree tree;
  tree.root = index.root_path();
  tree.device = index.root_device();
  tree.time = time;
  tree.thresholded = thresholded;
  tree.limits = limits;
  if (index.size() == 0) {
    return tree;
  }
  const IndexEntry& root = index.entry(index.root());
  tree.apparent = root.size;
  tree.disk = root.disk;
  const bool root_is_folder = root.kind == IndexKind::Folder;
  tree.entries = 1 + (root_is_folder ? index.folder(index.root()).items : 0);
  tree.folders.push_back(
      {kNoFolderRow, "", root.size, root.disk, root_is_folder ? index.folder(0).items : 0, 0});
  if (!root_is_folder) {
    return tree;
  }
  const auto keeps_folder = [&](const IndexEntry& e, std::uint32_t depth) {
    return !thresholded || depth <= limits.folder_depth ||
           size_tree_larger(e) >= limits.folder_bytes;
  };
  const auto may_hold_large_file = [&](const IndexEntry& e) {
    return size_tree_larger(e) >= limits.file_bytes;
  };
  // Depth first, so that a folder's row comes before its children's.
  std::vector<SizeTreeStep> stack{{index.root(), 0, 0}};
  while (!stack.empty()) {
    const SizeTreeStep step = stack.back();
    stack.pop_back();
    const IndexFolder& dir = index.folder(step.id);
    if (dir.first_child == kNoEntry) {
      continue;
    }
    // Pushed in reverse, so children are taken in the index's order.
    for (EntryId child = dir.first_child + dir.child_count; child-- > dir.first_child;) {
      const IndexEntry& e = index.entry(child);
      if (size_tree_left_out(e)) {
        continue;
      }
      if (e.kind == IndexKind::File) {
        if (!e.counted_elsewhere && may_hold_large_file(e)) {
          tree.large_files.push_back(
              {size_tree_file_path(index, child), e.size, e.disk, e.modified});
        }
        continue;
      }
      if (e.kind != IndexKind::Folder) {
        continue;
      }
      const std::uint32_t depth = step.depth + 1;
      // A folder left out is still entered when a large file may lie below it (only possible
      // when files are kept from a smaller size than folders); its kept parent is then absent
      // too, so nothing below it is kept as a folder.
      if (step.row != kNoFolderRow && keeps_folder(e, depth)) {
        const auto row = static_cast<std::uint32_t>(tree.folders.size());
        tree.folders.push_back({step.row, std::string(index.name(child)), e.size, e.disk,
                                index.folder(child).items, depth});
        stack.push_back({child, row, depth});
      } else if (may_hold_large_file(e)) {
        stack.push_back({child, kNoFolderRow, depth});
      }
    }
  }
  // Pushed in reverse order of the traversal within each folder; sorted by path so that two
  // trees of one root list their large files alike.
  std::sort(tree.large_files.begin(), tree.large_files.end(),
            [](const SizeFile& a, const SizeFile& b) { return a.path < b.path; });
  return tree;
}

std::string folder_path(const SizeTree& tree, std::uint32_t row) {
  std::vector<const std::string*> names;
  for (std::uint32_t at = row; at != 0 && at < tree.folders.size(); at = tree.folders[at].parent) {
    names.push_back(&tree.folders[at].name);
  }
  std::reverse(names.begin(), names.end());
  std::string path;
  for (const std::string* name : names) {
    if (!path.empty()) {
      path.push_back('/');
    }
    path.append(*name);
  }
  return path;
}

} // namespace cindral::core
