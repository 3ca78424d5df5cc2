// Duplicate files verified by content: candidates of equal size are narrowed by their first and
// last 4 KiB and then by an XXH3-128 hash of their whole content, each stage dropping the files
// it has already shown to be unique. Also the byte-for-byte check made right before a copy is
// removed.
#pragma once

#include "core/excluded_folders.hpp"
#include "core/result.hpp"
#include "core/timestamp.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::core {

inline constexpr std::uint64_t kDefaultDuplicateMinSize = std::uint64_t{1024} * 1024;

// One copy of a duplicated content. A file with several names under the root (hard links) is
// one copy, listed under the name that sorts first; `links` tells the caller that removing this
// name alone frees nothing while the other names remain.
struct VerifiedCopy {
  std::string path;
  FileTime modified;
  std::uint64_t device = 0, inode = 0;
  std::uint64_t links = 1;     // st_nlink when the file was walked
  std::uint64_t allocated = 0; // st_blocks * 512 when its group was verified; 0 if unknown
};

struct VerifiedGroup {
  std::uint64_t size = 0;           // of each copy, bytes
  std::vector<VerifiedCopy> copies; // two or more distinct files, by path (byte order)
  std::uint64_t wasted() const { return copies.empty() ? 0 : size * (copies.size() - 1); }
};

// Shared with whoever shows the job's progress; every field may be read from another thread
// while the job runs. Byte and file counts only grow except bytes_to_hash, an estimate that
// starts as everything the job would read if no file were ruled out and falls as stages rule
// files out, so bytes_hashed / bytes_to_hash moves towards 1 and reaches it at the end.
struct DuplicateScanProgress {
  std::atomic<std::uint64_t> files{0};        // candidates found by the walk so far
  std::atomic<std::uint64_t> files_hashed{0}; // candidates the job is done with, reaching `files`
  std::atomic<std::uint64_t> bytes_to_hash{0};
  std::atomic<std::uint64_t> bytes_hashed{0}; // advances within a file, every read buffer
  std::atomic<std::uint64_t> skipped{0};      // changed, vanished or unreadable candidates
  std::atomic<bool> walking{true};            // false once the walk ended and reading began
  std::atomic<bool> stop{false};              // set by anyone to end the job early

  void set_current_file(std::string_view path) {
    const std::lock_guard lock(current_mutex_);
    current_.assign(path);
  }
  std::string current_file() const {
    const std::lock_guard lock(current_mutex_);
    return current_;
  }

private:
  mutable std::mutex current_mutex_;
  std::string current_;
};

enum class DuplicateStage { Blocks, Content };

struct DuplicateScanOptions {
  std::uint64_t min_size = kDefaultDuplicateMinSize; // 0 is read as 1: empty files waste nothing
  unsigned threads = 2; // size classes read at once; 1 reads strictly one file at a time
  // Folders the walk leaves out (the user's excluded folders); null: none.
  std::shared_ptr<const ExcludedFolders> excluded = nullptr;
  // Test hook: called on a reading thread right before `path` is opened for `stage`, so a test
  // can change or remove the file between the walk and the reads. Null outside tests.
  std::function<void(DuplicateStage stage, std::string_view path)> before_read = nullptr;
};

struct DuplicateScanResult {
  std::vector<VerifiedGroup> groups; // most wasted bytes first; ties: larger size, first path
  std::uint64_t candidates = 0;      // regular files of at least min_size found by the walk
  std::uint64_t skipped = 0;         // same as progress.skipped at the end
  // false when the job was stopped: groups then holds only the size classes whose every stage
  // finished before the stop (each of them fully verified); the rest were not reported.
  bool complete = true;
  std::uint64_t wasted_space() const;
};

// Walks `root` (followed if it is a link; below it links are never followed and other file
// systems never entered) and verifies the duplicates among its regular files of at least
// options.min_size bytes. A file whose size, modification or status-change time or identity
// changes during the job, or that vanishes or cannot be read, is dropped and counted as skipped.
// Fails only when `root` cannot be opened as a folder: "<message> (os error N)".
Result<DuplicateScanResult> find_verified_duplicates(const std::string& root,
                                                     const DuplicateScanOptions& options,
                                                     DuplicateScanProgress& progress);

// Puts groups in the result's order: most wasted bytes first, then the larger size, then the
// group whose first copy's path sorts first; each group's copies by path.
void order_duplicate_groups(std::vector<VerifiedGroup>& groups);

// The check made right before `copy_path` is removed as a duplicate of `kept_path`: both are
// opened without following a link and must be regular files of exactly `expected_size` bytes,
// distinct files (not two names of one), with the same bytes, compared directly (no hash).
// The error text says which condition failed, naming the path, e.g. "<path> is a link",
// "<path> has changed size", "<kept> and <copy> differ", "<path>: <message> (os error N)".
Status confirm_identical(const std::string& kept_path, const std::string& copy_path,
                         std::uint64_t expected_size);

} // namespace cindral::core
