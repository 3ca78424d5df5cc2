// list_explore_folder: one folder of the explore index with its children largest first, a page
// at a time. Only the folder's own children are looked at, and only the page is put in order, so
// a folder of a million entries answers as quickly as the page is small.
#include "commands.hpp"
#include "core/json_args.hpp"
#include "core/os_error.hpp"
#include "core/path_text.hpp"
#include "core/timestamp.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace cindral::cmd {
namespace {

using core::EntryId;
using core::ExploreIndex;
using core::IndexEntry;

// The children a folder child of the page brings along for the treemap's second level.
constexpr std::uint64_t kTreemapChildren = 64;

std::uint64_t measure(const IndexEntry& entry, SizeMode mode) {
  return mode == SizeMode::disk ? entry.disk : entry.size;
}

// A child as the order sees it: its size in the chosen measure, then its name.
struct Ranked {
  std::uint64_t size = 0;
  std::string_view name;
  EntryId id = core::kNoEntry;
};

bool ranks_before(const Ranked& a, const Ranked& b) {
  return a.size != b.size ? a.size > b.size : a.name < b.name;
}

// The first `count` live children of `folder` in the order (largest first, equal sizes by name),
// in order; `total` receives how many live children there are. One pass keeps the best seen so
// far in a heap whose top is the last of them, so a child's name is read only when it could
// enter, and nothing is allocated beyond the page.
std::vector<Ranked> first_children(const ExploreIndex& index, EntryId folder, std::size_t count,
                                   SizeMode mode, std::uint64_t& total) {
  const auto& table = index.folder(folder);
  std::vector<Ranked> best;
  best.reserve(std::min<std::size_t>(count, table.child_count));
  total = 0;
  for (std::uint32_t i = 0; i < table.child_count; ++i) {
    const EntryId id = table.first_child + i;
    const auto& entry = index.entry(id);
    if (entry.mark == core::IndexMark::Removed) {
      continue; // trashed: gone from every listing
    }
    ++total;
    const auto size = measure(entry, mode);
    if (best.size() == count && (count == 0 || size < best.front().size)) {
      continue;
    }
    const Ranked child{size, index.name(id), id};
    if (best.size() < count) {
      best.push_back(child);
      std::push_heap(best.begin(), best.end(), ranks_before);
    } else if (ranks_before(child, best.front())) {
      std::pop_heap(best.begin(), best.end(), ranks_before);
      best.back() = child;
      std::push_heap(best.begin(), best.end(), ranks_before);
    }
  }
  std::sort_heap(best.begin(), best.end(), ranks_before);
  return best;
}

std::string kind_name(core::IndexKind kind) {
  switch (kind) {
  case core::IndexKind::File:
    return "file";
  case core::IndexKind::Folder:
    return "folder";
  case core::IndexKind::Symlink:
    return "link";
  case core::IndexKind::Other:
    break;
  }
  return "other";
}

std::string group_name(core::TypeGroup group) {
  switch (group) {
  case core::TypeGroup::Media:
    return "media";
  case core::TypeGroup::Documents:
    return "documents";
  case core::TypeGroup::Archives:
    return "archives";
  case core::TypeGroup::Applications:
    return "applications";
  case core::TypeGroup::Cache:
    return "cache";
  case core::TypeGroup::Other:
    break;
  }
  return "other";
}

std::string note_text(const IndexEntry& entry) {
  switch (entry.mark) {
  case core::IndexMark::MountPoint:
    return "mount point";
  case core::IndexMark::Unreadable:
    return "unreadable: " + core::os_error_reason(entry.error);
  case core::IndexMark::NotRead:
    return "not read";
  case core::IndexMark::Excluded:
    return "excluded";
  case core::IndexMark::None:
  case core::IndexMark::Removed:
    break;
  }
  return "";
}

core::ExploreEntry entry_record(const ExploreIndex& index, EntryId id, std::string path) {
  const auto& entry = index.entry(id);
  core::ExploreEntry out;
  out.name = std::string(index.name(id));
  out.path = std::move(path);
  out.kind = kind_name(entry.kind);
  out.size = entry.size;
  out.disk_size = entry.disk;
  out.items = entry.kind == core::IndexKind::Folder ? index.folder(id).items : 0;
  out.modified = core::timestamp_text({entry.modified, 0});
  out.group = group_name(entry.group);
  out.note = note_text(entry);
  return out;
}

struct Page {
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
};

// The children of `folder` in [offset, offset + limit) of the order; `total` receives how many
// there are in all.
std::vector<EntryId> page_ids(const ExploreIndex& index, EntryId folder, Page page, SizeMode mode,
                              std::uint64_t& total) {
  const std::uint64_t children = index.folder(folder).child_count;
  const auto end =
      page.offset >= children ? 0 : page.offset + std::min(page.limit, children - page.offset);
  const auto first = first_children(index, folder, end, mode, total);
  std::vector<EntryId> ids;
  for (auto i = page.offset; i < first.size(); ++i) {
    ids.push_back(first[i].id);
  }
  return ids;
}

// The page's records; at depth 2, each folder among them with its own largest children.
std::vector<core::ExploreEntry> records(const ExploreIndex& index, const std::vector<EntryId>& ids,
                                        const std::string& folder_path, SizeMode mode,
                                        std::uint64_t depth) {
  std::vector<core::ExploreEntry> out;
  out.reserve(ids.size());
  for (const EntryId id : ids) {
    auto record = entry_record(index, id, core::join_path(folder_path, index.name(id)));
    if (depth >= 2 && index.entry(id).kind == core::IndexKind::Folder) {
      std::uint64_t unused = 0;
      const auto inner = page_ids(index, id, {0, kTreemapChildren}, mode, unused);
      record.children = records(index, inner, record.path, mode, 1);
    }
    out.push_back(std::move(record));
  }
  return out;
}

// From the index's root, named by its full path, down to `id`.
std::vector<core::ExploreCrumb> crumbs_to(const ExploreIndex& index, EntryId id) {
  std::vector<core::ExploreCrumb> crumbs;
  for (EntryId at = id; at != core::kNoEntry; at = index.entry(at).parent) {
    const bool root = at == index.root();
    crumbs.push_back({root ? index.root_path() : std::string(index.name(at)), index.path(at)});
  }
  std::reverse(crumbs.begin(), crumbs.end());
  return crumbs;
}

} // namespace

Result<core::ExploreFolder> list_index_folder(const ExploreIndex& index,
                                              const ListExploreFolderArgs& args) {
  const auto found = index.find(args.path);
  if (!found) {
    return core::fail(args.path + " is not in the explore index");
  }
  const EntryId id = *found;
  const auto& entry = index.entry(id);
  if (entry.kind != core::IndexKind::Folder) {
    return core::fail(args.path + " is not a folder");
  }
  core::ExploreFolder out;
  out.path = index.path(id);
  out.name = id == index.root() ? index.root_path() : std::string(index.name(id));
  out.size = entry.size;
  out.disk_size = entry.disk;
  out.items = index.folder(id).items;
  // A folder is shown as whole only when the build read everything and this folder itself.
  out.complete = index.complete() && entry.mark == core::IndexMark::None;
  // The end of the listing is a page of its own (empty); past it the page asked for rows that
  // are not there, which an empty answer would not tell it.
  const std::uint64_t children = index.folder(id).child_count;
  if (args.offset > children) {
    return core::fail(core::invalid_arg_text(
        "list_explore_folder", "offset",
        "invalid value: integer `" + std::to_string(args.offset) +
            "`, past the end of the folder's " + std::to_string(children) + " entries"));
  }
  out.from_file = index.from_file();
  out.crumbs = crumbs_to(index, id);
  out.offset = args.offset;
  const auto ids =
      page_ids(index, id, {args.offset, args.limit}, args.size_mode, out.total_children);
  out.children = records(index, ids, out.path, args.size_mode, args.depth);
  return out;
}

Result<core::ExploreFolder> list_explore_folder(const ListExploreFolderArgs& args,
                                                const ExploreJob& job) {
  auto held = job.result();
  if (!held) {
    return held.error();
  }
  return list_index_folder(held.value().kept(), args);
}

} // namespace cindral::cmd
