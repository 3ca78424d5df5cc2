// FileInfo records as the storage searches fill them, from what the walk reported.
#pragma once

#include "core/records.hpp"
#include "core/walk.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace cindral::core {

// The lower-cased text after the last dot of a name; "" when there is no dot, the only dot opens
// the name (".gitignore") or the name ends with a dot.
std::string extension_of(std::string_view name);

// A file allocated at least this much less than its length is marked sparse: a disk image, not
// an ordinary file whose last block is partly used.
inline constexpr std::uint64_t kSparseGap = std::uint64_t{64} * 1024;

inline bool is_sparse(std::uint64_t size, std::uint64_t allocated) {
  return allocated < size && size - allocated >= kSparseGap;
}

// "<device>:<inode>" in decimal: every name of one file gives the same text.
std::string file_id_text(std::uint64_t device, std::uint64_t inode);

enum class AccessTime { Filled, Empty };

// path, name, size, disk_size, modified, (accessed), ext, sparse and file_id from one walk entry;
// is_dir false. The identity stays "" when the walk had none for the entry (Windows' lean walk),
// and its allocation is then only an estimate: fill_identity completes both.
FileInfo file_info(const WalkEntry& entry, AccessTime accessed);

// Completes a record the walk could not identify, from the path itself (a link not followed):
// disk_size, sparse and file_id, when it is still a file of the recorded size. A file that is gone
// or has changed keeps what it had and no identity.
void fill_identity(FileInfo& info);

} // namespace cindral::core
