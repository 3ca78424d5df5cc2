// find_duplicates: files of exactly the same size within five levels of a folder, none inside a
// trash folder, grouped by size, most wasted space first. Contents are never read. Every file held
// during the walk costs a 24-byte record and its name; full paths and FileInfo records are built
// only for the files returned, whose allocation and identity are looked up then.
#include "commands.hpp"
#include "commands/findings_excluded.hpp"
#include "core/file_info.hpp"
#include "core/path_text.hpp"
#include "core/timestamp.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>

namespace cindral::cmd {
namespace {

constexpr std::uint64_t kMinSize = 10241;
constexpr std::uint64_t kDuplicatesMaxDepth = 5;
constexpr std::size_t kFilesPerGroup = 10;
constexpr std::size_t kMaxGroups = 50;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Names packed one after another, each ending with a NUL, in fixed blocks: no block is ever
// copied to grow, so the peak stays at what the names take.
class NameArena {
public:
  std::optional<std::uint32_t> add(std::string_view name) {
    if (used_ + name.size() + 1 > kBlock) {
      if (blocks_.size() >= kMaxBlocks) {
        return std::nullopt;
      }
      blocks_.push_back(std::make_unique<char[]>(kBlock));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::copy(name.begin(), name.end(), at);
    at[name.size()] = '\0';
    const auto offset = static_cast<std::uint32_t>((blocks_.size() - 1) * kBlock + used_);
    used_ += name.size() + 1;
    return offset;
  }
  std::string_view at(std::uint32_t offset) const {
    return blocks_[offset / kBlock].get() + offset % kBlock;
  }

private:
  static constexpr std::size_t kBlock = std::size_t{64} * 1024; // names are at most 255 bytes
  static constexpr std::size_t kMaxBlocks = (std::size_t{1} << 32) / kBlock;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlock;
};

struct HeldFile {
  std::uint64_t size;
  std::int64_t modified; // whole seconds since 1970
  std::uint32_t folder;  // kNone: the start itself is the file
  std::uint32_t name;
};

struct HeldFolder {
  std::uint32_t parent; // kNone for the start
  std::uint32_t name;
};

// The size index of one walk. Folders enter the table only once a file in them is held.
class SizeIndex {
public:
  explicit SizeIndex(std::string start) : start_(std::move(start)) {}

  void add(const core::WalkEntry& entry) {
    if (entry.kind == core::EntryKind::Directory) {
      path_.resize(entry.depth);
      path_.push_back({std::string(entry.name), kNone});
      return;
    }
    if ((entry.kind != core::EntryKind::File && entry.kind != core::EntryKind::Other) ||
        entry.size < kMinSize || files_.size() >= kNone) {
      return;
    }
    const std::uint32_t folder = entry.depth == 0 ? kNone : folder_at(entry.depth - 1);
    const auto name = names_.add(entry.name);
    if (name && (folder != kNone || entry.depth == 0)) {
      files_.push_back({entry.size, entry.modified.seconds, folder, *name});
    }
  }

  std::vector<core::DuplicateGroup> groups() const;

private:
  struct Step {
    std::string name;
    std::uint32_t folder;
  };
  struct Run {
    std::uint64_t size, count, wasted;
    std::size_t first; // position in the sorted order
  };

  std::uint32_t folder_at(std::size_t depth) {
    if (path_.empty()) {
      path_.push_back({"", kNone}); // the start
    }
    std::size_t from = depth;
    while (from > 0 && path_[from].folder == kNone) {
      --from;
    }
    for (std::size_t d = from; d <= depth; ++d) {
      if (path_[d].folder != kNone) {
        continue;
      }
      const auto name = names_.add(path_[d].name);
      if (!name) {
        return kNone;
      }
      path_[d].folder = static_cast<std::uint32_t>(folders_.size());
      folders_.push_back({d == 0 ? kNone : path_[d - 1].folder, *name});
    }
    return path_[depth].folder;
  }

  std::string path_of(const HeldFile& file) const {
    if (file.folder == kNone) {
      return start_;
    }
    std::vector<std::string_view> names{names_.at(file.name)};
    for (std::uint32_t f = file.folder; folders_[f].parent != kNone; f = folders_[f].parent) {
      names.push_back(names_.at(folders_[f].name));
    }
    std::string path = start_;
    // clang 14 cannot parse libstdc++ 12's reverse_view, so the reverse loop stays explicit.
    for (auto it = names.rbegin(); it != names.rend(); ++it) { // NOLINT(modernize-loop-convert)
      path = core::join_path(path, *it);
    }
    return path;
  }

  core::FileInfo info_of(const HeldFile& file) const {
    core::FileInfo info;
    info.path = path_of(file);
    info.name = file.folder == kNone ? core::last_component(start_) : names_.at(file.name);
    info.size = file.size;
    info.modified = core::timestamp_text({file.modified, 0});
    info.ext = core::extension_of(info.name);
    core::fill_identity(info);
    return info;
  }

  std::vector<Run> largest_runs(const std::vector<std::uint32_t>& order) const;

  std::string start_;
  std::vector<Step> path_; // the folders down to the entry being walked, by depth
  std::deque<HeldFile> files_;
  std::vector<HeldFolder> folders_;
  NameArena names_;
};

std::uint64_t wasted_space(std::uint64_t size, std::uint64_t count) {
  const std::uint64_t copies = count - 1;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  return size > max / copies ? max : size * copies;
}

// Runs of equal size in `order`, keeping only the kMaxGroups that waste most. Equal waste is
// settled by the larger size so that the answer does not change from run to run.
std::vector<SizeIndex::Run> SizeIndex::largest_runs(const std::vector<std::uint32_t>& order) const {
  const auto better = [](const Run& a, const Run& b) {
    return a.wasted != b.wasted ? a.wasted > b.wasted : a.size > b.size;
  };
  std::vector<Run> heap; // the worst kept run on top
  for (std::size_t i = 0; i < order.size();) {
    const std::uint64_t size = files_[order[i]].size;
    std::size_t j = i + 1;
    while (j < order.size() && files_[order[j]].size == size) {
      ++j;
    }
    if (j - i >= 2) {
      heap.push_back({size, j - i, wasted_space(size, j - i), i});
      std::push_heap(heap.begin(), heap.end(), better);
      if (heap.size() > kMaxGroups) {
        std::pop_heap(heap.begin(), heap.end(), better);
        heap.pop_back();
      }
    }
    i = j;
  }
  std::sort(heap.begin(), heap.end(), better);
  return heap;
}

std::vector<core::DuplicateGroup> SizeIndex::groups() const {
  // Sorting positions by (size, walk order) keeps each group's files in walk order without a
  // stable sort's buffer.
  std::vector<std::uint32_t> order(files_.size());
  std::iota(order.begin(), order.end(), 0U);
  std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
    return files_[a].size != files_[b].size ? files_[a].size < files_[b].size : a < b;
  });
  std::vector<core::DuplicateGroup> out;
  for (const Run& run : largest_runs(order)) {
    core::DuplicateGroup group{run.size, run.count, run.wasted, {}};
    const std::size_t listed = std::min<std::size_t>(run.count, kFilesPerGroup);
    for (std::size_t k = 0; k < listed; ++k) {
      group.files.push_back(info_of(files_[order[run.first + k]]));
    }
    out.push_back(std::move(group));
  }
  return out;
}

} // namespace

Result<std::vector<core::DuplicateGroup>> find_duplicates(const FindDuplicatesArgs& args,
                                                          const Env& env) {
  SizeIndex index(args.dir_path);
  const auto excluded = findings_excluded(env);
  core::WalkOptions options;
  options.max_depth = kDuplicatesMaxDepth;
  options.include_start = true;
  options.metadata_for_all = false;
  options.excluded = excluded.get();
  core::walk(args.dir_path, options, [&index](const core::WalkEntry& entry) {
    index.add(entry);
    return core::WalkControl::Continue;
  });
  return index.groups();
}

} // namespace cindral::cmd
