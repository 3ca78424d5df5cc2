// A folder's whole listing, read with getdents64 into fixed blocks that stay with the worker
// for the next folder: a huge folder costs its listing once, never a copy while it grows.
#pragma once

#include <cstddef>
#include <dirent.h>
#include <memory>
#include <vector>

namespace cindral::core {

class IndexListing {
public:
  // Reads the listing of the folder open at `fd`; 0, or the errno that cut it short (what was
  // read before stays).
  int read(int fd);
  // Names read, "." and ".." left out.
  std::size_t count() const { return count_; }
  // Calls `visit(name, d_type)` for each name in listing order, "." and ".." left out.
  template <class Visit> void for_each(Visit&& visit) const {
    for (std::size_t b = 0; b < filled_; ++b) {
      const char* data = blocks_[b].data.get();
      for (std::size_t at = 0; at < blocks_[b].used;) {
        const auto* raw = reinterpret_cast<const dirent64*>(data + at); // NOLINT
        at += raw->d_reclen;
        if (!is_dot_or_dotdot(raw->d_name)) {
          visit(static_cast<const char*>(raw->d_name), raw->d_type);
        }
      }
    }
  }
  // Lets go of the blocks a huge folder needed beyond those kept for the next one.
  void trim();

  static bool is_dot_or_dotdot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
  }

private:
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t used = 0;
  };
  std::vector<Block> blocks_;
  std::size_t filled_ = 0;
  std::size_t count_ = 0;
};

} // namespace cindral::core
