// A folder's listing on its way into the explore index. Names go straight into the name arena
// as the folder reader returns them, so even a huge folder costs one byte a name (its type) on
// top of the names the index keeps anyway; where the listing also carries each name's sizes and
// times (Windows), those are kept beside it until the entries are written.
#pragma once

#include "core/folder_edge.hpp"
#include "core/index_shared.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace cindral::core {

// A worker's place in the name arena: names follow one another in blocks it takes whole, so no
// other thread writes between them.
class NameWriter {
public:
  explicit NameWriter(IndexShared& shared) : shared_(shared) {}
  // Stores a name: its offset, or kMaxNameBytes when the arena is full. `fresh` tells whether
  // it opened a block instead of following the name stored before it.
  std::size_t put(std::string_view name, bool& fresh);

private:
  IndexShared& shared_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

// What the listing says a name is; Unknown when it does not say.
enum class ListedType : std::uint8_t { Unknown, Folder, File, Symlink, Other };

// What a listing that carries sizes and times says of a name besides its type, enough that the
// entry need not be looked at on its own (its number of links excepted, which no listing tells).
struct ListedFacts {
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;
  std::uint64_t identity = 0;
  std::int64_t modified = 0; // seconds since 1970
};

// One listed name as the walk takes it.
struct ListedName {
  ListedType type = ListedType::Unknown;
  const ListedFacts* facts = nullptr; // null where the listing carries no sizes
};

class IndexListing {
public:
  // Reads the listing of the held folder, "." and ".." left out; 0, or the errno that cut it
  // short (what was read before stays). False in `stored` when the arena ran out.
  int read(const FolderHandle& folder, NameWriter& names, bool& stored);
  std::size_t count() const { return types_.size(); }
  // Calls `visit(name, offset, listed)` for each name read, in listing order.
  template <class Visit> void for_each(const ExploreIndex::Store& store, Visit&& visit) const {
    std::size_t i = 0;
    for (const Run& run : runs_) {
      std::size_t at = run.start;
      for (std::size_t k = 0; k < run.count; ++k, ++i) {
        const char* name = &store.names[at];
        const ListedName listed{types_[i], facts_.empty() ? nullptr : &facts_[i]};
        visit(name, static_cast<std::uint32_t>(at), listed);
        at += std::strlen(name) + 1;
      }
    }
  }
  // Lets go of what a huge folder needed beyond what is kept for the next one.
  void trim();
  // See FolderReader::end_at_short_read.
  void end_at_short_read(bool on) { reader_.end_at_short_read(on); }

private:
  // Names stored one after another in the arena.
  struct Run {
    std::size_t start = 0;
    std::size_t count = 0;
  };
  void keep_facts(const FolderEntry& entry);

  FolderReader reader_;
  std::vector<Run> runs_;
  std::vector<ListedType> types_;
  // One per name while every name so far came with its sizes; else empty.
  std::vector<ListedFacts> facts_;
  bool all_sized_ = true;
};

} // namespace cindral::core
