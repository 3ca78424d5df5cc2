// The hashes the duplicate verification narrows candidates with, XXH3-128 over bytes read through
// the content edge: the first and last block of a file, then its whole content.
#pragma once

#include "core/content_read.hpp"

#include <cstdint>
#include <functional>
#include <span>

namespace cindral::core {

inline constexpr std::uint64_t kEdgeBlock = 4096;

struct Hash128 {
  std::uint64_t low = 0, high = 0;
  friend bool operator==(const Hash128&, const Hash128&) = default;
  friend bool operator<(const Hash128& a, const Hash128& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  }
};

// The hash of the first and last kEdgeBlock bytes of a file of `size` bytes (the whole file
// when it is no longer than two blocks); false on a read error. `buffer` holds 2 blocks.
bool hash_edges(const ContentHandle& file, std::uint64_t size, std::span<unsigned char> buffer,
                Hash128& hash);

// Called after each buffer with the bytes just read; false stops the read.
using ReadTick = std::function<bool(std::uint64_t bytes)>;

enum class ReadOutcome { Done, Failed, Stopped };

// The hash of the first `size` bytes of the file, read from the start sequentially.
ReadOutcome hash_content(const ContentHandle& file, std::uint64_t size,
                         std::span<unsigned char> buffer, const ReadTick& tick, Hash128& hash);

} // namespace cindral::core
