// Candidates are gathered on the walk's thread only; the store is read-only once the reading
// threads start, so they share it without a lock.
#include "core/duplicate_candidates.hpp"

#include "core/walk.hpp"

#include <algorithm>
#include <optional>

namespace cindral::core {

std::uint32_t CandidateStore::folder_index(std::string_view folder) {
  // A folder's files come in runs (interrupted only by its sub-folders), so the last answer is
  // usually the right one.
  if (!folders_.empty() && folder == last_folder_) {
    return last_folder_index_;
  }
  auto found = folder_lookup_.find(folder);
  if (found == folder_lookup_.end()) {
    const std::string& text = folders_.emplace_back(folder);
    found = folder_lookup_.emplace(text, static_cast<std::uint32_t>(folders_.size() - 1)).first;
  }
  last_folder_ = found->first;
  last_folder_index_ = found->second;
  return found->second;
}

void CandidateStore::replace_name(Candidate& file, const WalkEntry& entry) {
  // The folder's part runs up to the name, separator included, so the path comes back exactly as
  // the walk built it, whichever separator that was.
  const std::string_view folder = entry.path.substr(0, entry.path.size() - entry.name.size());
  file.folder = folder_index(folder);
  file.name_offset = names_.size();
  file.name_length = static_cast<std::uint32_t>(entry.name.size());
  names_.append(entry.name);
}

void CandidateStore::add(const WalkEntry& entry) {
  if (entry.links > 1) {
    const auto [found, fresh] = linked_.try_emplace(FileId{entry.device, entry.inode},
                                                    static_cast<std::uint32_t>(files_.size()));
    if (!fresh) {
      Candidate& known = files_[found->second];
      if (entry.path < path(known)) {
        replace_name(known, entry);
      }
      return;
    }
  }
  Candidate file;
  file.size = entry.size;
  file.device = entry.device;
  file.inode = entry.inode;
  file.modified_seconds = entry.modified.seconds;
  file.modified_nanoseconds = static_cast<std::uint32_t>(entry.modified.nanoseconds);
  file.links = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.links, UINT32_MAX));
  replace_name(file, entry);
  files_.push_back(file);
}

std::string CandidateStore::path(const Candidate& file) const {
  const std::string& folder = folders_[file.folder];
  std::string text;
  text.reserve(folder.size() + file.name_length);
  text.append(folder);
  text.append(names_, file.name_offset, file.name_length);
  return text;
}

std::string CandidateStore::path(std::size_t index) const {
  return path(files_[index]);
}

std::vector<std::uint32_t> CandidateStore::shared_sizes() const {
  std::vector<std::uint32_t> order(files_.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
    return files_[a].size != files_[b].size ? files_[a].size > files_[b].size : a < b;
  });
  std::vector<std::uint32_t> shared;
  for (std::size_t begin = 0; begin < order.size();) {
    std::size_t end = begin + 1;
    while (end < order.size() && files_[order[end]].size == files_[order[begin]].size) {
      ++end;
    }
    if (end - begin > 1) {
      shared.insert(shared.end(), order.begin() + static_cast<long>(begin),
                    order.begin() + static_cast<long>(end));
    }
    begin = end;
  }
  return shared;
}

std::uint64_t CandidateStore::memory_bytes() const {
  std::uint64_t bytes = files_.capacity() * sizeof(Candidate) + names_.capacity();
  for (const std::string& folder : folders_) {
    bytes += sizeof(std::string) + (folder.capacity() > 15 ? folder.capacity() + 1 : 0);
  }
  // Hash tables: a node of key, value and next pointer plus a bucket pointer per entry.
  bytes += folder_lookup_.size() * (sizeof(std::string_view) + 2 * sizeof(void*) + 8);
  bytes += linked_.size() * (sizeof(FileId) + 2 * sizeof(void*) + 8);
  return bytes;
}

void CandidateStore::finish_walk() {
  folder_lookup_ = {};
  linked_ = {};
  last_folder_ = {};
  files_.shrink_to_fit();
  names_.shrink_to_fit();
}

namespace {

// The walk's view of a file with its identity and count of names. A walk that takes a file from
// its folder's listing alone (Windows does) leaves those unknown, with no names counted; they are
// looked at here, for the candidates only. Empty when the file can no longer be looked at.
std::optional<WalkEntry> with_identity(const WalkEntry& entry) {
  if (entry.links != 0) {
    return entry;
  }
  auto look = path_metadata(std::string(entry.path), false);
  if (!look || look->kind != EntryKind::File) {
    return std::nullopt;
  }
  look->path = entry.path; // its own views referred to the text built for the call
  look->name = entry.name;
  look->depth = entry.depth;
  return look;
}

} // namespace

bool collect_candidates(const std::string& root, std::uint64_t min_size,
                        DuplicateScanProgress& progress, CandidateStore& store,
                        const ExcludedFolders* excluded) {
  WalkOptions options;
  options.metadata_for_all = false; // files are always examined; folders need only their kind
  options.excluded = excluded;
  const WalkStats stats = walk(root, options, [&](const WalkEntry& entry) {
    if (progress.stop.load(std::memory_order_relaxed)) {
      return WalkControl::Stop;
    }
    if (entry.kind != EntryKind::File || entry.size < min_size) {
      return WalkControl::Continue;
    }
    const auto file = with_identity(entry);
    if (file && file->size >= min_size) {
      const std::size_t before = store.size();
      store.add(*file);
      if (store.size() != before) {
        progress.files.fetch_add(1, std::memory_order_relaxed);
      }
    }
    return WalkControl::Continue;
  });
  return !stats.stopped;
}

} // namespace cindral::core
