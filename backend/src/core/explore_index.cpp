// Reading and trimming a built explore index; the build itself is index_build.cpp.
#include "core/explore_index.hpp"

#include "core/explore_store.hpp"
#include "core/path_text.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace cindral::core {

static_assert(sizeof(IndexEntry) == 42, "an entry's size is what the index costs per entry");

ExploreIndex::ExploreIndex() : store_(std::make_unique<Store>()) {}
ExploreIndex::~ExploreIndex() = default;
ExploreIndex::ExploreIndex(ExploreIndex&&) noexcept = default;
ExploreIndex& ExploreIndex::operator=(ExploreIndex&&) noexcept = default;

EntryId ExploreIndex::root() const {
  return 0;
}

const std::string& ExploreIndex::root_path() const {
  static const std::string none; // a moved-from index has no store
  return store_ ? store_->root_path : none;
}

std::size_t ExploreIndex::size() const {
  return store_ ? store_->entry_count : 0;
}

bool ExploreIndex::complete() const {
  return store_ && store_->complete;
}

bool ExploreIndex::from_file() const {
  return store_ && store_->from_file;
}

const IndexEntry& ExploreIndex::entry(EntryId id) const {
  return store_->entries[id];
}

const IndexFolder& ExploreIndex::folder(EntryId id) const {
  return store_->folders[store_->entries[id].folder];
}

std::string_view ExploreIndex::name(EntryId id) const {
  return {&store_->names[store_->entries[id].name]};
}

std::string ExploreIndex::path(EntryId id) const {
  std::string below = path_below_root(*store_, id);
  // No name holds a separator, so the store's '/' between names stands for the platform's.
  std::replace(below.begin(), below.end(), '/', kSeparator);
  return below.empty() ? store_->root_path : join_path(store_->root_path, below);
}

std::uint64_t ExploreIndex::root_device() const {
  return store_ ? store_->root_device : 0;
}

std::optional<LinkIdentity> ExploreIndex::linked_file(EntryId id) const {
  if (!store_) {
    return std::nullopt;
  }
  const auto& linked = store_->linked;
  const auto at = std::lower_bound(linked.begin(), linked.end(), id,
                                   [](const LinkedFile& f, EntryId want) { return f.id < want; });
  if (at == linked.end() || at->id != id) {
    return std::nullopt;
  }
  return LinkIdentity{at->dev, at->ino, at->nlink};
}

namespace {

// The part of `path` below `root`, or nothing when `path` is not `root` or below it.
std::optional<std::string_view> below_root(std::string_view path, std::string_view root) {
  if (path.substr(0, root.size()) != root) {
    return std::nullopt;
  }
  std::string_view rest = path.substr(root.size());
  if (rest.empty()) {
    return rest;
  }
  if (!ends_with_separator(root)) {
    if (kSeparators.find(rest.front()) == std::string_view::npos) {
      return std::nullopt; // "/home/annex" is not below "/home/ann"
    }
    rest.remove_prefix(1);
  }
  return rest;
}

} // namespace

std::optional<EntryId> ExploreIndex::find(std::string_view path) const {
  if (size() == 0) {
    return std::nullopt;
  }
  auto rest = below_root(path, store_->root_path);
  if (!rest) {
    return std::nullopt;
  }
  EntryId at = 0;
  while (!rest->empty()) {
    const auto cut = rest->find_first_of(kSeparators);
    const std::string_view part = rest->substr(0, cut);
    rest->remove_prefix(cut == std::string_view::npos ? rest->size() : cut + 1);
    if (part.empty()) {
      continue; // a doubled or trailing separator
    }
    if (entry(at).kind != IndexKind::Folder) {
      return std::nullopt;
    }
    const IndexFolder& dir = folder(at);
    if (dir.first_child == kNoEntry) {
      return std::nullopt;
    }
    EntryId found = kNoEntry;
    for (EntryId child = dir.first_child; child < dir.first_child + dir.child_count; ++child) {
      if (name(child) == part) {
        found = child;
        break;
      }
    }
    if (found == kNoEntry || entry(found).mark == IndexMark::Removed) {
      return std::nullopt;
    }
    at = found;
  }
  return at;
}

namespace {

bool is_gone(const ExploreIndex::Store& store, EntryId id) {
  for (EntryId at = id; at != kNoEntry; at = store.entries[at].parent) {
    if (store.entries[at].mark == IndexMark::Removed) {
      return true; // itself, or with a folder above it
    }
  }
  return false;
}

// Adds (or takes off) an entry's bytes to every folder above it.
void carry_up(ExploreIndex::Store& store, EntryId id, bool add, std::uint32_t items) {
  const IndexEntry& e = store.entries[id];
  const std::uint64_t size = e.counted_elsewhere ? 0 : e.size;
  const std::uint64_t disk = e.counted_elsewhere ? 0 : e.disk;
  for (EntryId at = e.parent; at != kNoEntry; at = store.entries[at].parent) {
    IndexEntry& up = store.entries[at];
    IndexFolder& dir = store.folders[up.folder];
    // Packed fields are read by value: a reference to one may be misaligned.
    const std::uint64_t up_size = up.size;
    const std::uint64_t up_disk = up.disk;
    up.size = add ? up_size + size : up_size - std::min(up_size, size);
    up.disk = add ? up_disk + disk : up_disk - std::min(up_disk, disk);
    dir.items = add ? dir.items + items : dir.items - std::min(dir.items, items);
  }
}

// When the name that carried a hard-linked file's bytes is gone, the surviving name first by
// path carries them: the file is still on the disk, so its folders show it again.
void recount_links(ExploreIndex::Store& store) {
  for (std::size_t g = 0; g + 1 < store.link_starts.size(); ++g) {
    const auto* begin = store.link_ids.data() + store.link_starts[g];
    const auto* end = store.link_ids.data() + store.link_starts[g + 1];
    const auto* counted =
        std::find_if(begin, end, [&](EntryId id) { return !store.entries[id].counted_elsewhere; });
    if (counted == end || !is_gone(store, *counted)) {
      continue;
    }
    store.entries[*counted].counted_elsewhere = true;
    EntryId heir = kNoEntry;
    std::string heir_path;
    for (const auto* it = begin; it != end; ++it) {
      if (!is_gone(store, *it)) {
        std::string path = path_below_root(store, *it);
        if (heir == kNoEntry || path < heir_path) {
          heir = *it;
          heir_path = std::move(path);
        }
      }
    }
    if (heir != kNoEntry) {
      store.entries[heir].counted_elsewhere = false;
      carry_up(store, heir, true, 0);
    }
  }
}

} // namespace

void ExploreIndex::remove(EntryId id) {
  if (id == 0 || id >= size() || is_gone(*store_, id)) {
    return;
  }
  const std::uint32_t items = 1 + (entry(id).kind == IndexKind::Folder ? folder(id).items : 0);
  carry_up(*store_, id, false, items);
  store_->entries[id].mark = IndexMark::Removed;
  recount_links(*store_);
}

} // namespace cindral::core
