// du through run_process; lstat and statvfs directly.
#include "support/disk_usage.hpp"

#include "support/run_process.hpp"

#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace cindral::test {

// du -s prints the total, a tab, then the path; only the number before the tab is parsed. -b
// counts apparent bytes, -B1 counts allocated bytes in one-byte units, and "--" keeps a path that
// starts with '-' from being read as an option.
std::uint64_t du_bytes(const std::string& path, bool apparent) {
  const auto r = run_process({"/usr/bin/du", "-s", apparent ? "-b" : "-B1", "--", path});
  if (r.exit_code != 0) {
    return 0;
  }
  return std::stoull(r.out.substr(0, r.out.find('\t')));
}

std::uint64_t allocated_bytes(const std::string& path) {
  struct stat st {};
  // st_blocks is counted in 512-byte units, whatever the file system's block size.
  return lstat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
}

std::uint64_t free_bytes(const std::string& path) {
  struct statvfs vfs {};
  if (statvfs(path.c_str(), &vfs) != 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(vfs.f_bfree) * vfs.f_frsize;
}

std::uint64_t link_count(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_nlink) : 0;
}

} // namespace cindral::test
