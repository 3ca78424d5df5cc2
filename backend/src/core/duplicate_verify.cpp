// The reading stages of the duplicate verification. Work is split by size class: a class goes
// through every stage on one thread, so a stop leaves each class either fully verified (its
// groups reported) or not reported at all, and two threads keep two classes' reads in flight.
#include "core/content_hash.hpp"
#include "core/content_read.hpp"
#include "core/duplicate_candidates.hpp"
#include "core/duplicate_scan.hpp"
#include "core/folder_edge.hpp"
#include "core/os_error.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <span>
#include <thread>

namespace cindral::core {
namespace {

struct Member {
  std::uint32_t file = 0;
  FileState state; // as first opened; every later read must find the file unchanged
  Hash128 hash;
};

std::uint64_t edge_bytes(std::uint64_t size) {
  return std::min(size, 2 * kEdgeBlock);
}

// Bytes the content stage reads for a file that passes the edge stage.
std::uint64_t content_bytes(std::uint64_t size) {
  return size > 2 * kEdgeBlock ? size : 0;
}

// What a verified copy takes on the disk, looked up once it is known to be a copy (the candidates
// keep no more than the walk needs); 0 when the name no longer holds the file the walk met.
std::uint64_t allocated_bytes(const std::string& path, const Candidate& file) {
  const auto look = path_metadata(path, false);
  if (!look || look->device != file.device || look->inode != file.inode) {
    return 0;
  }
  return look->allocated;
}

class Verifier {
public:
  Verifier(const CandidateStore& store, const DuplicateScanOptions& options,
           DuplicateScanProgress& progress)
      : store_(store), options_(options), progress_(progress) {}

  // Verifies the size classes laid out in `shared` (runs of equal size); false when stopped
  // before every class was done.
  bool run(const std::vector<std::uint32_t>& shared, std::vector<VerifiedGroup>& groups) {
    std::vector<std::span<const std::uint32_t>> classes;
    for (std::size_t begin = 0; begin < shared.size();) {
      std::size_t end = begin + 1;
      while (end < shared.size() && store_[shared[end]].size == store_[shared[begin]].size) {
        ++end;
      }
      classes.emplace_back(shared.data() + begin, end - begin);
      begin = end;
    }
    const unsigned threads =
        std::clamp<unsigned>(options_.threads, 1, std::max<std::size_t>(classes.size(), 1));
    std::vector<std::vector<VerifiedGroup>> found(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
      pool.emplace_back([&, t] { work(classes, found[t]); });
    }
    work(classes, found[0]);
    for (std::thread& thread : pool) {
      thread.join();
    }
    for (auto& part : found) {
      std::move(part.begin(), part.end(), std::back_inserter(groups));
    }
    return !stopped_.load();
  }

private:
  void work(const std::vector<std::span<const std::uint32_t>>& classes,
            std::vector<VerifiedGroup>& groups) {
    std::vector<unsigned char> buffer;
    for (;;) {
      const std::size_t index = next_class_.fetch_add(1);
      if (index >= classes.size()) {
        return;
      }
      if (progress_.stop.load() || !verify_class(classes[index], buffer, groups)) {
        stopped_ = true;
        return;
      }
    }
  }

  bool verify_class(std::span<const std::uint32_t> files, std::vector<unsigned char>& buffer,
                    std::vector<VerifiedGroup>& groups) {
    const std::uint64_t size = store_[files.front()].size;
    std::vector<Member> members;
    members.reserve(files.size());
    if (buffer.size() < 2 * kEdgeBlock) {
      buffer.resize(2 * kEdgeBlock);
    }
    for (const std::uint32_t file : files) {
      if (progress_.stop.load()) {
        return false;
      }
      Member member{file, {}, {}};
      if (read_edges(member, buffer)) {
        members.push_back(member);
      }
    }
    keep_shared_hashes(members, content_bytes(size));
    if (content_bytes(size) > 0) {
      if (buffer.size() < kContentBufferSize) {
        buffer.resize(kContentBufferSize);
      }
      if (!read_contents(members, buffer)) {
        return false;
      }
      keep_shared_hashes(members, 0);
    }
    progress_.files_hashed.fetch_add(members.size());
    add_groups(members, size, groups);
    return true;
  }

  // Counts a file the job is done with, taking what it would still have read off the estimate.
  void finish_early(std::uint64_t unread, bool skipped) {
    progress_.bytes_to_hash.fetch_sub(unread);
    progress_.files_hashed.fetch_add(1);
    if (skipped) {
      progress_.skipped.fetch_add(1);
    }
  }

  // The walk's view of a file, to hold the first open against.
  bool as_walked(const Candidate& file, const FileState& state) const {
    return state.regular && state.device == file.device && state.inode == file.inode &&
           state.size == file.size && state.modified.seconds == file.modified_seconds &&
           state.modified.nanoseconds == file.modified_nanoseconds;
  }

  OpenedFile open_member(DuplicateStage stage, const std::string& path) {
    progress_.set_current_file(path);
    if (options_.before_read) {
      options_.before_read(stage, path);
    }
    return open_content(path,
                        stage == DuplicateStage::Blocks ? ContentUse::Blocks : ContentUse::Stream);
  }

  bool read_edges(Member& member, std::vector<unsigned char>& buffer) {
    const Candidate& file = store_[member.file];
    OpenedFile opened = open_member(DuplicateStage::Blocks, store_.path(file));
    FileState after;
    const bool read = opened.handle.valid() && as_walked(file, opened.state) &&
                      hash_edges(opened.handle, file.size, buffer, member.hash) &&
                      read_state(opened.handle, after) && same_content_state(after, opened.state);
    if (!read) {
      finish_early(edge_bytes(file.size) + content_bytes(file.size), true);
      return false;
    }
    progress_.bytes_hashed.fetch_add(edge_bytes(file.size));
    member.state = opened.state;
    return true;
  }

  // Reads every member's whole content into its hash; false when stopped.
  bool read_contents(std::vector<Member>& members, std::vector<unsigned char>& buffer) {
    std::vector<Member> read;
    read.reserve(members.size());
    for (Member& member : members) {
      if (progress_.stop.load()) {
        return false;
      }
      const Candidate& file = store_[member.file];
      OpenedFile opened = open_member(DuplicateStage::Content, store_.path(file));
      std::uint64_t done = 0;
      const ReadTick tick = [this, &done](std::uint64_t bytes) {
        done += bytes;
        progress_.bytes_hashed.fetch_add(bytes);
        return !progress_.stop.load(std::memory_order_relaxed);
      };
      ReadOutcome outcome = ReadOutcome::Failed;
      if (opened.handle.valid() && same_content_state(opened.state, member.state)) {
        outcome = hash_content(opened.handle, file.size, buffer, tick, member.hash);
      }
      if (outcome == ReadOutcome::Stopped) {
        return false;
      }
      FileState after;
      if (outcome == ReadOutcome::Done && read_state(opened.handle, after) &&
          same_content_state(after, member.state)) {
        read.push_back(member);
      } else {
        finish_early(file.size - done, true);
      }
    }
    members = std::move(read);
    return true;
  }

  // Keeps the members whose hash another member shares; the rest are done, `unread` bytes each
  // short of what the estimate expected.
  void keep_shared_hashes(std::vector<Member>& members, std::uint64_t unread) {
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return a.hash < b.hash; });
    std::vector<Member> kept;
    for (std::size_t begin = 0; begin < members.size();) {
      std::size_t end = begin + 1;
      while (end < members.size() && members[end].hash == members[begin].hash) {
        ++end;
      }
      if (end - begin > 1) {
        kept.insert(kept.end(), members.begin() + static_cast<long>(begin),
                    members.begin() + static_cast<long>(end));
      } else {
        finish_early(unread, false);
      }
      begin = end;
    }
    members = std::move(kept);
  }

  // `members` hold runs of equal hashes, each of two or more.
  void add_groups(const std::vector<Member>& members, std::uint64_t size,
                  std::vector<VerifiedGroup>& groups) const {
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i == 0 || !(members[i].hash == members[i - 1].hash)) {
        groups.push_back(VerifiedGroup{size, {}});
      }
      const Candidate& file = store_[members[i].file];
      std::string path = store_.path(file);
      const std::uint64_t allocated = allocated_bytes(path, file);
      groups.back().copies.push_back(VerifiedCopy{
          std::move(path),
          {file.modified_seconds, static_cast<std::int64_t>(file.modified_nanoseconds)},
          file.device,
          file.inode,
          file.links,
          allocated});
    }
  }

  const CandidateStore& store_;
  const DuplicateScanOptions& options_;
  DuplicateScanProgress& progress_;
  std::atomic<std::size_t> next_class_{0};
  std::atomic<bool> stopped_{false};
};

std::uint64_t bytes_to_read(const CandidateStore& store, const std::vector<std::uint32_t>& shared) {
  std::uint64_t total = 0;
  for (const std::uint32_t index : shared) {
    total += edge_bytes(store[index].size) + content_bytes(store[index].size);
  }
  return total;
}

} // namespace

Result<DuplicateScanResult> find_verified_duplicates(const std::string& root,
                                                     const DuplicateScanOptions& options,
                                                     DuplicateScanProgress& progress) {
  if (const FolderOpen start = open_folder(root); !start.folder.valid()) {
    return fail(os_error_reason(start.error));
  }
  CandidateStore store;
  const bool walked = collect_candidates(root, std::max<std::uint64_t>(options.min_size, 1),
                                         progress, store, options.excluded.get());
  store.finish_walk();
  progress.walking = false;
  DuplicateScanResult result;
  result.candidates = store.size();
  result.complete = walked;
  if (walked) {
    const std::vector<std::uint32_t> shared = store.shared_sizes();
    progress.bytes_to_hash.fetch_add(bytes_to_read(store, shared));
    progress.files_hashed.fetch_add(store.size() - shared.size());
    Verifier verifier(store, options, progress);
    result.complete = verifier.run(shared, result.groups);
  }
  order_duplicate_groups(result.groups);
  result.skipped = progress.skipped.load();
  progress.set_current_file({});
  return result;
}

} // namespace cindral::core
