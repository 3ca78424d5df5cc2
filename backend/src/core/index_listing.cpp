// The explore index's listings: names into the arena, and what is kept of each until its entry
// is written.
#include "core/index_listing.hpp"

namespace cindral::core {
namespace {

constexpr std::size_t kKeptNames = std::size_t{64} * 1024;

ListedType listed_type(const FolderEntry& entry) {
  if (!entry.kind_known) {
    return ListedType::Unknown;
  }
  switch (entry.kind) {
  case EntryKind::Directory:
    return ListedType::Folder;
  case EntryKind::File:
    return ListedType::File;
  case EntryKind::Symlink:
    return ListedType::Symlink;
  default:
    return ListedType::Other;
  }
}

} // namespace

std::size_t NameWriter::put(std::string_view name, bool& fresh) {
  const std::size_t length = name.size() + 1;
  fresh = end_ - next_ < length;
  if (fresh) {
    next_ = shared_.take_name_block();
    if (next_ == kMaxNameBytes) {
      end_ = next_;
      return kMaxNameBytes;
    }
    end_ = next_ + kNameBlock;
  }
  char* at = &shared_.store().names[next_];
  std::memcpy(at, name.data(), name.size());
  at[name.size()] = '\0';
  const std::size_t offset = next_;
  next_ += length;
  return offset;
}

int IndexListing::read(const FolderHandle& folder, NameWriter& names, bool& stored) {
  runs_.clear();
  types_.clear();
  facts_.clear();
  all_sized_ = true;
  stored = true;
  reader_.reset();
  FolderEntry entry;
  while (reader_.next(folder, entry)) {
    bool fresh = false;
    const std::size_t offset = names.put(entry.name, fresh);
    if (offset == kMaxNameBytes) {
      stored = false;
      return 0;
    }
    if (fresh || runs_.empty()) {
      runs_.push_back({offset, 0});
    }
    ++runs_.back().count;
    types_.push_back(listed_type(entry));
    keep_facts(entry);
  }
  return reader_.take_error();
}

// Keeps what the listing told of a name's sizes and times while every name came with them; a
// folder whose listing leaves any out has each of its names looked at instead.
void IndexListing::keep_facts(const FolderEntry& entry) {
  if (!entry.has_sizes) {
    all_sized_ = false;
    facts_.clear();
    return;
  }
  if (all_sized_) {
    facts_.push_back({entry.size, entry.allocated, entry.identity, entry.modified.seconds});
  }
}

void IndexListing::trim() {
  if (types_.capacity() > kKeptNames) {
    types_ = std::vector<ListedType>();
    runs_ = std::vector<Run>();
    facts_ = std::vector<ListedFacts>();
  }
}

} // namespace cindral::core
