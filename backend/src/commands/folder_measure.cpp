// The full measure of a folder: the explore index built under a time limit, then summed.
#include "commands/folder_measure.hpp"

#include "core/explore_index.hpp"
#include "core/walk.hpp"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace cindral::cmd {
namespace {

bool is_file(core::IndexKind kind) {
  return kind == core::IndexKind::File || kind == core::IndexKind::Other;
}

// Asks the build to stop once `budget` has passed, unless it ended first (this is destroyed).
std::jthread stop_after(std::chrono::milliseconds budget, core::IndexProgress& progress) {
  return std::jthread([budget, &progress](const std::stop_token& ended) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, ended, budget, [] { return false; });
    if (!ended.stop_requested()) {
      progress.stop = true;
    }
  });
}

// The root's totals, less what earlier measures sharing `counted` already hold of a hard-linked
// file; the file count takes every name.
FolderMeasure sum_index(const core::ExploreIndex& index, CountedFiles& counted) {
  const auto& root = index.entry(index.root());
  FolderMeasure out{root.size, root.disk, 0, index.complete()};
  for (core::EntryId id = 1; id < index.size(); ++id) {
    const auto& entry = index.entry(id);
    if (!is_file(entry.kind)) {
      continue;
    }
    ++out.files;
    const auto linked = entry.counted_elsewhere ? std::nullopt : index.linked_file(id);
    if (linked && !counted.insert({linked->device, linked->inode}).second) {
      out.bytes -= std::min(out.bytes, std::uint64_t{entry.size});
      out.disk_bytes -= std::min(out.disk_bytes, std::uint64_t{entry.disk});
    }
  }
  return out;
}

// A measured path that is a file rather than a folder.
FolderMeasure measure_file(const std::string& path, CountedFiles& counted) {
  const auto meta = core::path_metadata(path, true);
  if (!meta || meta->kind == core::EntryKind::Directory || meta->kind == core::EntryKind::Symlink) {
    return {};
  }
  if (meta->links > 1 && !counted.insert({meta->device, meta->inode}).second) {
    return {0, 0, 1, true};
  }
  return {meta->size, meta->allocated, 1, true};
}

} // namespace

FolderMeasure measure_folder(const std::string& path,
                             const std::vector<core::FolderIdentity>& excluded,
                             CountedFiles& counted, std::chrono::milliseconds budget) {
  core::IndexProgress progress;
  core::IndexBuildOptions options;
  options.excluded = excluded;
  progress.stop = budget <= std::chrono::milliseconds::zero(); // the folder's own listing only
  auto index = [&] {
    const std::jthread timer = stop_after(budget, progress);
    return core::build_index(path, options, progress);
  }();
  if (!index) {
    return measure_file(path, counted);
  }
  return sum_index(index.value(), counted);
}

} // namespace cindral::cmd
