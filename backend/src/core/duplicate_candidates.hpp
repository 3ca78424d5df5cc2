// The candidates of a duplicate verification, kept compactly: each folder's path text once,
// each name once in one shared block of text, a fixed record per file. Hard links met under
// several names are one candidate under the name that sorts first.
#pragma once

#include "core/duplicate_scan.hpp"
#include "core/walk.hpp"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cindral::core {

struct Candidate {
  std::uint64_t size = 0;
  std::uint64_t device = 0, inode = 0;
  std::int64_t modified_seconds = 0;
  std::uint32_t modified_nanoseconds = 0;
  std::uint32_t folder = 0; // index into the folder table: the path up to the name
  std::uint64_t name_offset = 0;
  std::uint32_t name_length = 0;
  std::uint32_t links = 1;
};

class CandidateStore {
public:
  // Adds a regular file met by the walk (its path is its folder's text, separator included, and
  // its name).
  void add(const WalkEntry& entry);

  std::size_t size() const { return files_.size(); }
  const Candidate& operator[](std::size_t index) const { return files_[index]; }
  std::string path(std::size_t index) const;
  std::string path(const Candidate& file) const;

  // The candidates in size classes of two or more, largest size first; each class is one run
  // of equal sizes. Files alone in their size are left out.
  std::vector<std::uint32_t> shared_sizes() const;

  // Memory held for the candidates, bytes (capacity, not just use).
  std::uint64_t memory_bytes() const;

  // Frees what only the walk needed (the folder lookup and the hard-link table).
  void finish_walk();

private:
  std::uint32_t folder_index(std::string_view folder);
  void replace_name(Candidate& file, const WalkEntry& entry);

  std::vector<Candidate> files_;
  std::string names_;
  std::deque<std::string> folders_; // a deque keeps each string in place for the lookup's views
  std::unordered_map<std::string_view, std::uint32_t> folder_lookup_;
  std::string_view last_folder_;
  std::uint32_t last_folder_index_ = 0;
  struct FileId {
    std::uint64_t device, inode;
    bool operator==(const FileId&) const = default;
  };
  struct FileIdHash {
    std::size_t operator()(const FileId& id) const noexcept {
      return std::hash<std::uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
    }
  };
  std::unordered_map<FileId, std::uint32_t, FileIdHash> linked_; // files with several names
};

// Walks `root`, leaving out the excluded folders (may be null), and collects its regular files
// of at least `min_size` bytes; counts them in progress.files. Returns false when the walk was
// stopped.
bool collect_candidates(const std::string& root, std::uint64_t min_size,
                        DuplicateScanProgress& progress, CandidateStore& store,
                        const ExcludedFolders* excluded = nullptr);

} // namespace cindral::core
