// Reading a folder's listing for the explore index, block by block.
#include "core/posix/index_listing.hpp"

#include <cerrno>
#include <unistd.h>

namespace cindral::core {
namespace {

constexpr std::size_t kBlockSize = std::size_t{32} * 1024;
constexpr std::size_t kKeptBlocks = 4;

} // namespace

int IndexListing::read(int fd) {
  filled_ = 0;
  count_ = 0;
  for (;;) {
    if (filled_ == blocks_.size()) {
      blocks_.push_back({std::make_unique_for_overwrite<char[]>(kBlockSize), 0});
    }
    Block& block = blocks_[filled_];
    const ssize_t got = ::getdents64(fd, block.data.get(), kBlockSize);
    if (got < 0) {
      return errno;
    }
    if (got == 0) {
      return 0;
    }
    block.used = static_cast<std::size_t>(got);
    for (std::size_t at = 0; at < block.used;) {
      const auto* raw = reinterpret_cast<const dirent64*>(block.data.get() + at); // NOLINT
      at += raw->d_reclen;
      count_ += is_dot_or_dotdot(raw->d_name) ? 0 : 1;
    }
    ++filled_;
  }
}

void IndexListing::trim() {
  if (blocks_.size() > kKeptBlocks) {
    blocks_.resize(kKeptBlocks);
    blocks_.shrink_to_fit();
  }
}

} // namespace cindral::core
