// Two size trees of one root compared folder by folder. Folders are matched by their path below
// the root: the rows of two trees share nothing else (a snapshot read back from the store, a
// live index and an import each number their folders their own way).
#include "core/history_changes.hpp"

#include "core/path_text.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace cindral::core {
namespace {

// Every row's path below the root ('/'-separated, "" for the root); parents come first, so each
// path is its parent's plus one name.
std::vector<std::string> change_row_paths(const SizeTree& tree) {
  std::vector<std::string> paths(tree.folders.size());
  for (std::size_t row = 1; row < tree.folders.size(); ++row) {
    const SizeFolder& folder = tree.folders[row];
    const std::string& up = folder.parent < row ? paths[folder.parent] : paths[0];
    paths[row] = up.empty() ? folder.name : up + "/" + folder.name;
  }
  return paths;
}

// A folder missing from `tree` may still have been there when the tree left small folders out
// and this one lies deeper than the depth it keeps whatever the size.
bool may_hide_small(const SizeTree& tree, std::uint32_t depth) {
  return tree.thresholded && depth > tree.limits.folder_depth;
}

// Subtracts the smaller from the larger in unsigned arithmetic and only then turns the result
// signed, so a shrink is negative; for example, before 10 and after 4 gives 6, returned as -6.
std::int64_t change_delta(std::uint64_t before, std::uint64_t after) {
  return after >= before ? static_cast<std::int64_t>(after - before)
                         : -static_cast<std::int64_t>(before - after);
}

// A null `before` makes the change New and a null `after` makes it Gone, with the missing side's
// sizes left at 0. When both sides are present, `after` supplies the depth.
FolderChange change_of(const SizeFolder* before, const SizeFolder* after) {
  FolderChange change;
  if (before != nullptr) {
    change.apparent_before = before->apparent;
    change.disk_before = before->disk;
    change.depth = before->depth;
  }
  if (after != nullptr) {
    change.apparent_after = after->apparent;
    change.disk_after = after->disk;
    change.depth = after->depth;
  }
  change.apparent_delta = change_delta(change.apparent_before, change.apparent_after);
  change.disk_delta = change_delta(change.disk_before, change.disk_after);
  if (before == nullptr) {
    change.status = ChangeStatus::New;
  } else if (after == nullptr) {
    change.status = ChangeStatus::Gone;
  } else if (change.disk_delta != 0) {
    change.status = change.disk_delta > 0 ? ChangeStatus::Grew : ChangeStatus::Shrank;
  } else {
    change.status = change.apparent_delta > 0 ? ChangeStatus::Grew : ChangeStatus::Shrank;
  }
  return change;
}

// New and Gone are always kept, even when every size is zero.
bool is_unchanged_folder(const FolderChange& change) {
  return change.status != ChangeStatus::New && change.status != ChangeStatus::Gone &&
         change.disk_delta == 0 && change.apparent_delta == 0;
}

// Paths below the root are built with '/', which is turned into the system separator before
// joining; an empty path is the root itself.
std::string change_full_path(const std::string& root, std::string below) {
  if (below.empty()) {
    return root;
  }
  std::replace(below.begin(), below.end(), '/', kSeparator);
  return join_path(root, below);
}

// Gives the absolute value without negating INT64_MIN: -(delta + 1) + 1. For example, -5 becomes 4
// + 1 = 5, and INT64_MIN becomes INT64_MAX + 1, which fits in uint64.
std::uint64_t change_magnitude(std::int64_t delta) {
  return delta < 0 ? static_cast<std::uint64_t>(-(delta + 1)) + 1
                   : static_cast<std::uint64_t>(delta);
}

// Large files are matched by their path text alone. The map's keys view strings in
// `older.large_files`, which outlives the map.
std::vector<SizeFile> new_large_files_of(const SizeTree& older, const SizeTree& newer) {
  std::unordered_map<std::string_view, bool> known;
  for (const SizeFile& file : older.large_files) {
    known.emplace(file.path, true);
  }
  std::vector<SizeFile> fresh;
  for (const SizeFile& file : newer.large_files) {
    if (known.count(file.path) == 0) {
      fresh.push_back(file);
    }
  }
  std::sort(fresh.begin(), fresh.end(), [](const SizeFile& a, const SizeFile& b) {
    if (a.disk != b.disk) {
      return a.disk > b.disk;
    }
    return a.apparent != b.apparent ? a.apparent > b.apparent : a.path < b.path;
  });
  return fresh;
}

} // namespace

TreeChanges compare_trees(const SizeTree& older, const SizeTree& newer, std::uint32_t max_depth) {
  const std::vector<std::string> old_paths = change_row_paths(older);
  const std::vector<std::string> new_paths = change_row_paths(newer);
  // Keys view strings in `old_paths`, which must outlive the map. When two rows share a path,
  // emplace keeps the first, and any later one is never matched, so it is reported as Gone.
  std::unordered_map<std::string_view, std::uint32_t> old_rows;
  old_rows.reserve(older.folders.size());
  for (std::uint32_t row = 0; row < older.folders.size(); ++row) {
    old_rows.emplace(old_paths[row], row);
  }

  TreeChanges out;
  std::vector<bool> matched(older.folders.size(), false);
  for (std::uint32_t row = 0; row < newer.folders.size(); ++row) {
    const SizeFolder& after = newer.folders[row];
    const auto found = old_rows.find(new_paths[row]);
    const SizeFolder* before = nullptr;
    // A row is marked matched before the depth test. Without that order, a folder still present
    // but lying past `max_depth` in the newer tree could be reported as Gone in the second pass
    // when its older row is shallow enough.
    if (found != old_rows.end()) {
      matched[found->second] = true;
      before = &older.folders[found->second];
    }
    if (after.depth > max_depth) {
      continue;
    }
    FolderChange change = change_of(before, &after);
    // This is set only for a folder with no older row, and only when the older tree's threshold
    // could have hidden it at this depth.
    change.maybe_small_before = before == nullptr && may_hide_small(older, after.depth);
    if (!is_unchanged_folder(change)) {
      change.path = change_full_path(newer.root, new_paths[row]);
      out.changes.push_back(std::move(change));
    }
  }
  // Older rows left unmatched are the Gone folders. Their paths are built on the newer root, since
  // both trees share one root.
  for (std::uint32_t row = 0; row < older.folders.size(); ++row) {
    const SizeFolder& before = older.folders[row];
    if (matched[row] || before.depth > max_depth) {
      continue;
    }
    FolderChange change = change_of(&before, nullptr);
    change.maybe_small_after = may_hide_small(newer, before.depth);
    change.path = change_full_path(newer.root, old_paths[row]);
    out.changes.push_back(std::move(change));
  }

  std::sort(out.changes.begin(), out.changes.end(),
            [](const FolderChange& a, const FolderChange& b) {
              const std::uint64_t disk_a = change_magnitude(a.disk_delta);
              const std::uint64_t disk_b = change_magnitude(b.disk_delta);
              if (disk_a != disk_b) {
                return disk_a > disk_b;
              }
              const std::uint64_t apparent_a = change_magnitude(a.apparent_delta);
              const std::uint64_t apparent_b = change_magnitude(b.apparent_delta);
              return apparent_a != apparent_b ? apparent_a > apparent_b : a.path < b.path;
            });
  out.new_large_files = new_large_files_of(older, newer);
  return out;
}

std::string change_status_name(ChangeStatus status) {
  switch (status) {
  case ChangeStatus::Grew:
    return "grew";
  case ChangeStatus::Shrank:
    return "shrank";
  case ChangeStatus::New:
    return "new";
  case ChangeStatus::Gone:
    return "gone";
  }
  // Reached only for a value outside the four enumerators.
  return "grew";
}

} // namespace cindral::core
