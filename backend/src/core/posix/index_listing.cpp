// Reading a folder's listing for the explore index.
#include "core/posix/index_listing.hpp"

#include "core/posix/folder_records.hpp"

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <unistd.h>

namespace cindral::core {
namespace {

constexpr std::size_t kBufferSize = kFolderReadSize;
// Once a listing has left room for more than this many names' types, trim lets both vectors go
// instead of keeping them for the next folder.
constexpr std::size_t kKeptTypes = std::size_t{64} * 1024;
// The room the longest entry takes: its header and a 255-byte name with its NUL, 8-aligned.
constexpr std::size_t kLongestRecord = (offsetof(dirent64, d_name) + 256 + 7) / 8 * 8;

} // namespace

std::size_t NameWriter::put(const char* name, bool& fresh) {
  const std::size_t length = std::strlen(name) + 1;
  // A name needs its length plus the NUL; with 3 bytes left in the block, "abc" needs 4 and opens
  // a new block. At first next_ and end_ are both 0, so the first name always opens one.
  fresh = end_ - next_ < length;
  if (fresh) {
    next_ = shared_.take_name_block();
    if (next_ == kMaxNameBytes) {
      // With end_ equal to next_, the next call finds no room and asks the arena again.
      end_ = next_;
      return kMaxNameBytes;
    }
    end_ = next_ + kNameBlock;
  }
  std::memcpy(&shared_.store().names[next_], name, length);
  const std::size_t at = next_;
  next_ += length;
  return at;
}

int IndexListing::read(int fd, NameWriter& names, bool& stored, bool short_read_is_end) {
  runs_.clear();
  types_.clear();
  stored = true;
  if (!buffer_) {
    buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  }
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer_.get(), kBufferSize);
    if (got <= 0) {
      return got < 0 ? errno : 0;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const dirent64& raw = record_at(buffer_.get(), at);
      // The offset moves on before "." and ".." are skipped, so skipping never stalls the loop.
      at += raw.d_reclen;
      if (is_dot_or_dotdot(raw.d_name)) {
        continue;
      }
      bool fresh = false;
      const std::size_t offset = names.put(raw.d_name, fresh);
      if (offset == kMaxNameBytes) {
        stored = false;
        return 0;
      }
      // for_each steps from name to name by length, so a run must hold only names stored back to
      // back; a new block starts a new run.
      if (fresh || runs_.empty()) {
        runs_.push_back({offset, 0});
      }
      ++runs_.back().count;
      types_.push_back(raw.d_type);
    }
    // If at least the longest record's room was left over, the next entry would have fit, so none
    // remained.
    if (short_read_is_end && kBufferSize - static_cast<std::size_t>(got) >= kLongestRecord) {
      return 0; // saves the read that would only say the listing has ended
    }
  }
}

void IndexListing::trim() {
  if (types_.capacity() > kKeptTypes) {
    types_ = std::vector<unsigned char>();
    runs_ = std::vector<Run>();
  }
}

} // namespace cindral::core
