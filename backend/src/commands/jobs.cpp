// What each long job runs and the status the page sees of it, and the commands that start them.
// Stop and status are the job's own (Job<Work>), called by the dispatcher as they are.
#include "jobs.hpp"

#include "commands.hpp"
#include "commands/findings_excluded.hpp"
#include "commands/history.hpp"
#include "core/json_out.hpp"
#include "core/ncdu_import.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

namespace cindral::cmd {
namespace {

constexpr unsigned kMostThreads = 8;

core::IndexBuildOptions build_options(std::vector<core::FolderIdentity> excluded) {
  // At least two readers even on one core: reading a folder mostly waits for the disk.
  const unsigned cores = std::thread::hardware_concurrency();
  return {std::clamp(cores, 2U, kMostThreads), core::IndexBuildOptions{}.max_open_folders,
          std::move(excluded)};
}

// A root at or below an excluded folder is refused before anything is replaced.
template <class Work>
Result<typename Work::Status> start(Job<Work>& job, typename Work::Request request,
                                    const Env& env) {
  if (auto folder = env.excluded->holding(request.root)) {
    return core::fail(request.root + " is in an excluded folder (" + *folder + ")");
  }
  return job.start(std::move(request));
}

// The import's error without the file's name in front: the job's text names the file already.
core::Error import_error(const std::string& file, core::Error error) {
  const std::string named = file + ": ";
  if (error.text.rfind(named, 0) == 0) {
    error.text.erase(0, named.size());
  }
  return error;
}

core::Result<core::ExploreIndex> read_export(const std::string& file,
                                             core::IndexProgress& progress) {
  auto imported = core::import_ncdu(file, core::ImportLimits{}, progress);
  if (!imported) {
    return import_error(file, imported.error());
  }
  return std::move(imported.value().index);
}

} // namespace

core::Result<core::ExploreIndex> ExploreWork::run(const Engine& build, const Request& request,
                                                  Progress& progress) {
  if (request.from_file) {
    return read_export(request.root, progress);
  }
  auto index = build(request.root, build_options(request.excluded), progress);
  // Kept before the run ends, so that the history has it when the page hears the build is done;
  // a recording that fails only says so in the history's notice.
  if (index && index.value().complete() && request.record) {
    request.record(index.value());
  }
  return index;
}

std::optional<std::string> ExploreWork::refusal(const Request& request) {
  if (!request.from_file) {
    if (const auto error = not_a_folder(request.root)) {
      return core::os_error_reason(*error);
    }
    return std::nullopt;
  }
  std::error_code error;
#ifdef _WIN32
  const auto file = std::filesystem::u8path(request.root);
#else
  const std::filesystem::path file(request.root);
#endif
  const auto kind = std::filesystem::status(file, error).type();
  if (error && kind != std::filesystem::file_type::not_found) {
    return error.message();
  }
  if (kind == std::filesystem::file_type::not_found) {
    return std::string("there is no such file");
  }
  if (kind == std::filesystem::file_type::directory) {
    return std::string("it is a folder, not a scan file");
  }
  return std::nullopt;
}

void ExploreWork::fill(Status& status, const Request& request, const Progress& progress,
                       const Kept* index, JobState /*state*/) {
  status.from_file = request.from_file;
  status.folders_queued = progress.folders_queued.load();
  if (index == nullptr) {
    status.entries = progress.entries.load();
    status.bytes = progress.bytes.load();
    return;
  }
  // From the index, which trashing trims: the totals the page shows stay those of the listing.
  const auto root = index->root();
  status.entries = std::uint64_t{index->folder(root).items} + 1;
  status.bytes = index->entry(root).size;
  status.disk_bytes = index->entry(root).disk;
  status.complete = index->complete();
  // An export's tree is listed under the root it names, not under the file's path.
  if (index->from_file()) {
    status.root = index->root_path();
  }
}

std::string ExploreWork::cannot(const std::string& root, const std::string& reason) {
  return "Cannot explore " + root + ": " + reason;
}

KeptDuplicates keep_duplicates(core::DuplicateScanResult result) {
  KeptDuplicates kept;
  kept.complete = result.complete;
  kept.skipped = result.skipped;
  kept.groups.reserve(result.groups.size());
  std::uint64_t id = 0;
  for (auto& group : result.groups) {
    kept.groups.push_back({++id, std::move(group)});
  }
  return kept;
}

core::Result<KeptDuplicates> DuplicatesWork::run(const Engine& find, const Request& request,
                                                 Progress& progress) {
  core::DuplicateScanOptions options;
  options.min_size = request.min_size;
  options.excluded = request.excluded;
  auto found = find(request.root, options, progress);
  if (!found) {
    return found.error();
  }
  return keep_duplicates(std::move(found).value());
}

void DuplicatesWork::fill(Status& status, const Request& request, const Progress& progress,
                          const Kept* kept, JobState state) {
  status.min_size = request.min_size;
  status.files = progress.files.load();
  status.files_hashed = progress.files_hashed.load();
  status.bytes_to_hash = progress.bytes_to_hash.load();
  status.bytes_hashed = progress.bytes_hashed.load();
  status.skipped = progress.skipped.load();
  if (state == JobState::running) {
    status.current_file = progress.current_file();
  }
  if (kept == nullptr) {
    return;
  }
  // From the kept result, which moving copies to the trash trims: the page's totals stay those
  // of its listing.
  status.skipped = kept->skipped;
  status.complete = kept->complete;
  status.groups = kept->groups.size();
  for (const auto& group : kept->groups) {
    status.wasted_space += group.group.wasted();
  }
}

std::string DuplicatesWork::cannot(const std::string& root, const std::string& reason) {
  return "Cannot verify duplicates in " + root + ": " + reason;
}

Jobs::Jobs(Sink sink, IndexBuilder build, std::chrono::milliseconds period, DuplicateFinder find)
    : explore(
          [sink](const core::ExploreStatus& status) {
            sink("explore", core::to_json_text(status));
          },
          std::move(build), period),
      duplicates(
          [sink = std::move(sink)](const core::DuplicatesStatus& status) {
            sink("duplicates", core::to_json_text(status));
          },
          std::move(find), period),
      history(std::make_shared<HistoryNotes>()) {}

Result<core::ExploreStatus> start_explore(const StartExploreArgs& args, ExploreJob& job,
                                          const Env& env, std::shared_ptr<HistoryNotes> notes) {
  auto record = [places = env.places, now = env.now,
                 notes = std::move(notes)](const core::ExploreIndex& index) {
    const auto time = now ? now() : std::chrono::system_clock::now();
    record_window_build(places, index, seconds_of(time), notes.get());
  };
  return start(job, {args.root_path, env.excluded->identities(), false, std::move(record)}, env);
}

Result<core::ExploreStatus> open_scan_file(const OpenScanFileArgs& args, ExploreJob& job) {
  return job.start({args.path, {}, true, nullptr});
}

Result<core::DuplicatesStatus> start_duplicates(const StartDuplicatesArgs& args, DuplicatesJob& job,
                                                const Env& env) {
  // The trash is walked past as the user's excluded folders are: its items are never findings.
  return start(job, {args.root_path, args.min_size, findings_excluded(env)}, env);
}

} // namespace cindral::cmd
