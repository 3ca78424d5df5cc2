// A folder's listing on its way into the explore index. Names go straight into the name arena
// as getdents64 returns them, through one kept buffer, so even a huge folder costs one byte a
// name (its type) on top of the names the index keeps anyway.
#pragma once

#include "core/posix/index_shared.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace cindral::core {

// A worker's place in the name arena: names follow one another in blocks it takes whole, so no
// other thread writes between them.
class NameWriter {
public:
  explicit NameWriter(IndexShared& shared) : shared_(shared) {}
  // Stores a name: its offset, or kMaxNameBytes when the arena is full. `fresh` tells whether
  // it opened a block instead of following the name stored before it.
  std::size_t put(const char* name, bool& fresh);

private:
  IndexShared& shared_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

class IndexListing {
public:
  // Reads the listing of the folder open at `fd`, "." and ".." left out; 0, or the errno that
  // cut it short (what was read before stays). False in `stored` when the arena ran out.
  // `short_read_is_end`: the file system fills each read as far as the buffer goes, so a read
  // that left room for the longest entry was the last one.
  int read(int fd, NameWriter& names, bool& stored, bool short_read_is_end);
  std::size_t count() const { return types_.size(); }
  // Calls `visit(name, offset, d_type)` for each name read, in listing order.
  template <class Visit> void for_each(const ExploreIndex::Store& store, Visit&& visit) const {
    std::size_t i = 0;
    for (const Run& run : runs_) {
      std::size_t at = run.start;
      for (std::size_t k = 0; k < run.count; ++k, ++i) {
        const char* name = &store.names[at];
        visit(name, static_cast<std::uint32_t>(at), types_[i]);
        at += std::strlen(name) + 1;
      }
    }
  }
  // Lets go of what a huge folder needed beyond what is kept for the next one.
  void trim();

private:
  // Names stored one after another in the arena.
  struct Run {
    std::size_t start = 0;
    std::size_t count = 0;
  };
  std::unique_ptr<char[]> buffer_;
  std::vector<Run> runs_;
  std::vector<unsigned char> types_;
};

} // namespace cindral::core
