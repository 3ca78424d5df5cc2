// What the system's own tools say about bytes on disk, for checking the figures the commands
// report: du over a path, lstat's allocated blocks, statvfs's free blocks.
#pragma once

#include <cstdint>
#include <string>

namespace cindral::test {

// `du -sB1 PATH` (allocated bytes, hard links once, folders' own blocks included); 0 when du
// fails. With `apparent`, `du -sb PATH`.
std::uint64_t du_bytes(const std::string& path, bool apparent = false);

// st_blocks x 512 of the path itself (lstat).
std::uint64_t allocated_bytes(const std::string& path);

// The free bytes of the file system holding `path`: f_bfree x f_frsize, as df's Used moves.
std::uint64_t free_bytes(const std::string& path);

// The number of names of the file at `path` (lstat's st_nlink); 0 when it cannot be looked at.
std::uint64_t link_count(const std::string& path);

} // namespace cindral::test
