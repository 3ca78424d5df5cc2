// Reading and trimming a built explore index; the build itself lives with the OS walk.
#include "core/explore_index.hpp"

#include "core/explore_store.hpp"

#include <algorithm>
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
  return store_->root_path;
}

std::size_t ExploreIndex::size() const {
  return store_ ? store_->entry_count : 0;
}

bool ExploreIndex::complete() const {
  return store_->complete;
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
  std::vector<EntryId> chain;
  for (EntryId at = id; at != 0 && at != kNoEntry; at = entry(at).parent) {
    chain.push_back(at);
  }
  std::string text = store_->root_path;
  std::reverse(chain.begin(), chain.end()); // root first
  for (const EntryId link : chain) {
    if (text.empty() || text.back() != '/') {
      text.push_back('/');
    }
    text.append(name(link));
  }
  return text;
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
  if (root.empty() || root.back() != '/') {
    if (rest.front() != '/') {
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
    const auto cut = rest->find('/');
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

void ExploreIndex::remove(EntryId id) {
  if (id == 0 || id >= size()) {
    return;
  }
  for (EntryId at = id; at != kNoEntry; at = entry(at).parent) {
    if (entry(at).mark == IndexMark::Removed) {
      return; // already gone, itself or with a folder above it
    }
  }
  IndexEntry& gone = store_->entries[id];
  const std::uint64_t size = gone.counted_elsewhere ? 0 : gone.size;
  const std::uint64_t disk = gone.counted_elsewhere ? 0 : gone.disk;
  const std::uint32_t items = 1 + (gone.kind == IndexKind::Folder ? folder(id).items : 0);
  gone.mark = IndexMark::Removed;
  for (EntryId at = gone.parent; at != kNoEntry; at = entry(at).parent) {
    IndexEntry& up = store_->entries[at];
    up.size -= std::min(up.size, size);
    up.disk -= std::min(up.disk, disk);
    IndexFolder& dir = store_->folders[up.folder];
    dir.items -= std::min(dir.items, items);
  }
}

} // namespace cindral::core
