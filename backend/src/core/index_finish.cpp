// The passes after the walk. Every child has a larger id than its parent (a folder's children
// are stored when it is read, after it was stored itself), so one pass from the last entry to
// the first sees each folder only after everything below it.
#include "core/index_build.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <string>

namespace cindral::core {
namespace {

// Folders still without a listing were never read: the build stopped first. True when none.
bool mark_unread(ExploreIndex::Store& store) {
  bool complete = true;
  for (std::size_t id = 0; id < store.entry_count; ++id) {
    IndexEntry& e = store.entries[id];
    if (e.kind == IndexKind::Folder && e.mark == IndexMark::None &&
        store.folders[e.folder].first_child == kNoEntry) {
      e.mark = IndexMark::NotRead;
      complete = false;
    }
  }
  return complete;
}

// Of the names of one inode, the one whose path sorts first keeps the bytes, so the choice is
// the same however the walk was split between threads. A name met without a link count (0: the
// system's listing does not give one) is a hard link only when another name in the index shares
// its identity; it then counts the names found, and a file met once is dropped from `links`.
void count_links_once(ExploreIndex::Store& store, std::vector<LinkedFile>& links) {
  std::sort(links.begin(), links.end(), [](const LinkedFile& a, const LinkedFile& b) {
    return a.dev != b.dev ? a.dev < b.dev : a.ino != b.ino ? a.ino < b.ino : a.id < b.id;
  });
  std::size_t kept = 0;
  std::size_t begin = 0;
  while (begin < links.size()) {
    std::size_t end = begin + 1;
    while (end < links.size() && links[end].dev == links[begin].dev &&
           links[end].ino == links[begin].ino) {
      ++end;
    }
    const std::size_t names = end - begin;
    std::size_t keep = begin;
    std::string keep_path = names > 1 ? path_below_root(store, links[begin].id) : std::string();
    for (std::size_t i = begin + 1; i < end; ++i) {
      std::string other = path_below_root(store, links[i].id);
      if (other < keep_path) {
        keep = i;
        keep_path = std::move(other);
      }
    }
    if (names > 1) {
      store.link_starts.push_back(static_cast<std::uint32_t>(store.link_ids.size()));
    }
    for (std::size_t i = begin; i < end; ++i) {
      store.entries[links[i].id].counted_elsewhere = i != keep;
      if (names > 1) {
        store.link_ids.push_back(links[i].id);
      }
      if (links[i].nlink == 0 && names == 1) {
        continue; // its only name: not a hard link as far as anyone can tell
      }
      LinkedFile& into = links[kept++];
      into = links[i];
      if (into.nlink == 0) {
        into.nlink = static_cast<std::uint32_t>(std::min<std::size_t>(names, UINT32_MAX));
      }
    }
    begin = end;
  }
  links.resize(kept);
  store.link_starts.push_back(static_cast<std::uint32_t>(store.link_ids.size()));
}

constexpr std::size_t kGroupCount = 6; // TypeGroup's values, Other through Cache
static_assert(static_cast<std::size_t>(TypeGroup::Cache) + 1 == kGroupCount);
using GroupBytes = std::array<std::uint64_t, kGroupCount>;

// A folder keeps the group holding most of its file bytes, the first in TypeGroup's order on a
// tie, and Other when it holds none.
TypeGroup dominant_group(const GroupBytes& bytes) {
  std::size_t best = 0;
  for (std::size_t g = 1; g < kGroupCount; ++g) {
    best = bytes[g] > bytes[best] ? g : best;
  }
  return static_cast<TypeGroup>(best);
}

// Sums sizes, item counts and each group's file bytes bottom-up in one pass; a folder's group is
// chosen as soon as everything below it has been added.
void sum_totals(ExploreIndex::Store& store) {
  std::vector<GroupBytes> bytes(store.folder_count);
  for (std::size_t id = store.entry_count; id-- > 1;) {
    IndexEntry& e = store.entries[id];
    IndexEntry& parent = store.entries[e.parent];
    GroupBytes& into = bytes[parent.folder];
    std::uint32_t items = 1;
    if (e.kind == IndexKind::Folder) {
      items += store.folders[e.folder].items;
      const GroupBytes& own = bytes[e.folder];
      for (std::size_t g = 0; g < kGroupCount; ++g) {
        into[g] += own[g];
      }
      e.group = dominant_group(own);
    } else if (!e.counted_elsewhere) {
      into[static_cast<std::size_t>(e.group)] += e.size;
    }
    store.folders[parent.folder].items += items;
    if (!e.counted_elsewhere) {
      parent.size += e.size;
      parent.disk += e.disk;
    }
  }
  if (store.entry_count > 0) {
    store.entries[0].group = dominant_group(bytes[store.entries[0].folder]);
  }
}

} // namespace

bool finish_index(ExploreIndex::Store& store, std::vector<LinkedFile>& links) {
  try {
    store.complete = mark_unread(store);
    count_links_once(store, links);
    store.linked = std::move(links);
    std::sort(store.linked.begin(), store.linked.end(),
              [](const LinkedFile& a, const LinkedFile& b) { return a.id < b.id; });
    sum_totals(store);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

} // namespace cindral::core
