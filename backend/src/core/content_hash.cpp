// XXH3-128 over a file's edges or its whole content, read in order through one caller's buffer.
#include "core/content_hash.hpp"

#include <algorithm>
#include <memory>
#include <xxhash.h>

namespace cindral::core {
namespace {

// Frees the XXH3 state when the owning pointer goes, so each early return below releases it.
struct StateFree {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};
using HashState = std::unique_ptr<XXH3_state_t, StateFree>;

// Null when XXH3 cannot allocate a state; both callers then report failure rather than hash.
HashState new_hash_state() {
  HashState state(XXH3_createState());
  if (state) {
    XXH3_128bits_reset(state.get());
  }
  return state;
}

Hash128 digest(XXH3_state_t* state) {
  const XXH128_hash_t value = XXH3_128bits_digest(state);
  return Hash128{value.low64, value.high64};
}

} // namespace

// With size 5000 one 5000-byte read at 0 is hashed; with size 10000 bytes 0 to 4095 and 5904 to
// 9999 are. `hash` is written only on success.
bool hash_edges(const ContentHandle& file, std::uint64_t size, std::span<unsigned char> buffer,
                Hash128& hash) {
  const HashState state = new_hash_state();
  if (!state || buffer.size() < 2 * kEdgeBlock) {
    return false;
  }
  if (size <= 2 * kEdgeBlock) {
    const auto whole = buffer.first(static_cast<std::size_t>(size));
    if (read_at(file, 0, whole) != 0) {
      return false;
    }
    XXH3_128bits_update(state.get(), whole.data(), whole.size());
  } else {
    const auto first = buffer.first(kEdgeBlock);
    const auto last = buffer.subspan(kEdgeBlock, kEdgeBlock);
    if (read_at(file, 0, first) != 0 || read_at(file, size - kEdgeBlock, last) != 0) {
      return false;
    }
    // The first and last blocks lie next to each other in `buffer`, so one update over 8192 bytes
    // hashes both in order.
    XXH3_128bits_update(state.get(), buffer.data(), 2 * kEdgeBlock);
  }
  hash = digest(state.get());
  return true;
}

ReadOutcome hash_content(const ContentHandle& file, std::uint64_t size,
                         std::span<unsigned char> buffer, const ReadTick& tick, Hash128& hash) {
  const HashState state = new_hash_state();
  if (!state || buffer.empty()) {
    return ReadOutcome::Failed;
  }
  // Each chunk is the smaller of the buffer and what remains: 10000 bytes through a 4096-byte
  // buffer read 4096, 4096, then 1808. Size 0 skips the loop.
  for (std::uint64_t offset = 0; offset < size;) {
    const auto chunk = buffer.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset)));
    if (read_at(file, offset, chunk) != 0) {
      return ReadOutcome::Failed;
    }
    XXH3_128bits_update(state.get(), chunk.data(), chunk.size());
    offset += chunk.size();
    // The chunk is already hashed; Stopped leaves `hash` untouched.
    if (tick && !tick(chunk.size())) {
      return ReadOutcome::Stopped;
    }
  }
  hash = digest(state.get());
  return ReadOutcome::Done;
}

} // namespace cindral::core
