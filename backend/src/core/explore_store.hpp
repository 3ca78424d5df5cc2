// The explore index's storage: tables that grow in chunks which never move, so an index taken
// by one builder thread stays valid while others append. Chunk k holds 2^(k + BaseBits) items;
// a handful of chunk pointers address every 32-bit index, and the newest chunk's untouched
// pages cost nothing because large blocks come straight from the system as zero pages.
#pragma once

#include "core/explore_index.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::core {

template <class T, unsigned BaseBits> class ChunkedTable {
public:
  static constexpr std::size_t kBase = std::size_t{1} << BaseBits;
  static constexpr unsigned kChunks = 33 - BaseBits; // enough for every 32-bit index

  ChunkedTable() = default;
  ~ChunkedTable() { release(); }
  ChunkedTable(const ChunkedTable&) = delete;
  ChunkedTable& operator=(const ChunkedTable&) = delete;
  ChunkedTable(ChunkedTable&&) = delete;
  ChunkedTable& operator=(ChunkedTable&&) = delete;

  T& operator[](std::size_t i) const {
    const std::size_t j = i + kBase;
    const unsigned k = static_cast<unsigned>(std::bit_width(j)) - 1 - BaseBits;
    return chunks_[k].load(std::memory_order_acquire)[j - (kBase << k)]; // NOLINT
  }

  // Room for indices [0, end) at least. Growth is serialised by the caller; readers of indices
  // below the old capacity may run meanwhile. False when memory ran out.
  bool reserve(std::size_t end) {
    while (capacity_ < end) {
      if (allocated_ == kChunks) {
        return false;
      }
      const std::size_t count = kBase << allocated_;
      void* block = ::operator new(count * sizeof(T), std::nothrow);
      if (block == nullptr) {
        return false;
      }
      chunks_[allocated_].store(static_cast<T*>(block), std::memory_order_release);
      ++allocated_;
      capacity_ += count;
    }
    return true;
  }

  std::size_t capacity() const { return capacity_; }

private:
  void release() {
    for (unsigned k = 0; k < allocated_; ++k) {
      ::operator delete(chunks_[k].load(std::memory_order_relaxed));
    }
    allocated_ = 0;
    capacity_ = 0;
  }

  std::array<std::atomic<T*>, kChunks> chunks_{};
  unsigned allocated_ = 0;
  std::size_t capacity_ = 0;
};

// A file met with more than one link; after the walk one name per inode keeps the bytes.
struct LinkedFile {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  EntryId id = kNoEntry;
  // st_nlink, capped; while the walk runs 0 where the listing does not tell, which the closing
  // pass turns into the number of names found.
  std::uint32_t nlink = 0;
};

struct ExploreIndex::Store {
  std::string root_path;
  bool complete = false;
  bool from_file = false;
  std::size_t entry_count = 0;
  std::size_t folder_count = 0;
  std::size_t name_bytes = 0;
  ChunkedTable<IndexEntry, 16> entries;
  ChunkedTable<IndexFolder, 12> folders;
  ChunkedTable<char, 20> names; // NUL-terminated names; none crosses a chunk
  // The names of each file that has more than one in the index: group g is
  // link_ids[link_starts[g], link_starts[g + 1]). One of a group carries the bytes.
  std::vector<EntryId> link_ids;
  std::vector<std::uint32_t> link_starts;
  // Every file name met with more than one link (Windows: with another name in the index), by id.
  std::vector<LinkedFile> linked;
  std::uint64_t root_device = 0;
};

// An entry's path below the root ("a/b/c"; empty for the root itself).
inline std::string path_below_root(const ExploreIndex::Store& store, EntryId id) {
  std::string reversed;
  for (EntryId at = id; at != 0 && at != kNoEntry; at = store.entries[at].parent) {
    const std::string_view name(&store.names[store.entries[at].name]);
    if (!reversed.empty()) {
      reversed.push_back('/');
    }
    reversed.append(name.rbegin(), name.rend());
  }
  return {reversed.rbegin(), reversed.rend()};
}

} // namespace cindral::core
