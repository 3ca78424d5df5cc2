// The command bodies: decoded arguments and the environment in, the command's record or one error
// text out. Each family lives in its own file of this folder. The explore and verified-duplicates
// commands also take the window's job of their kind, which holds the result they read.
// Each argument record lists its arguments (json_args.hpp): the keys the page writes, in the order
// they are decoded, and the rule each value meets.
#pragma once

#include "core/env.hpp"
#include "core/json_args.hpp"
#include "core/records.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "jobs.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace cindral::cmd {

using core::arg;
using core::Env;
using core::Result;

class ReportedItems;
class HistoryNotes;

// Integer arguments stop at what the page writes exactly (json_args.hpp); those multiplied into
// bytes or seconds stop sooner, where the product would leave 64 bits and wrap round to a small
// threshold that lists everything.
inline constexpr std::uint64_t kMaxMinSizeMb = UINT64_MAX >> 20U; // bytes of a MiB, the larger MB
inline constexpr std::uint64_t kMaxDaysOld = UINT64_MAX / 86400;  // seconds of a day

struct ScanCategoriesArgs {
  std::string drive_letter;
  static constexpr auto arguments() {
    return std::tuple{arg("driveLetter", &ScanCategoriesArgs::drive_letter, core::Text{})};
  }
};
struct FindLargeFilesArgs {
  std::string dir_path;
  std::uint64_t min_size_mb = 0;
  static constexpr auto arguments() {
    return std::tuple{
        arg("dirPath", &FindLargeFilesArgs::dir_path, core::Text{}),
        arg("minSizeMb", &FindLargeFilesArgs::min_size_mb, core::Whole{0, kMaxMinSizeMb})};
  }
};
struct FindOldDownloadsArgs {
  std::uint64_t days_old = 0;
  static constexpr auto arguments() {
    return std::tuple{arg("daysOld", &FindOldDownloadsArgs::days_old, core::Whole{0, kMaxDaysOld})};
  }
};
struct FindDuplicatesArgs {
  std::string dir_path;
  static constexpr auto arguments() {
    return std::tuple{arg("dirPath", &FindDuplicatesArgs::dir_path, core::Text{})};
  }
};
struct UninstallAppArgs {
  std::string uninstall_string;
  bool quiet = false;
  static constexpr auto arguments() {
    return std::tuple{arg("uninstallString", &UninstallAppArgs::uninstall_string, core::Text{}),
                      arg("quiet", &UninstallAppArgs::quiet, core::Flag{})};
  }
};
struct CleanAppCacheArgs {
  std::vector<std::string> paths;
  static constexpr auto arguments() {
    return std::tuple{arg("paths", &CleanAppCacheArgs::paths, core::Texts{})};
  }
};
struct DeleteItemsArgs {
  std::vector<core::DeleteItem> items;
  static constexpr auto arguments() {
    return std::tuple{arg("items", &DeleteItemsArgs::items, core::Items{})};
  }
};
struct OpenInExplorerArgs {
  std::string path;
  static constexpr auto arguments() {
    return std::tuple{arg("path", &OpenInExplorerArgs::path, core::Text{})};
  }
};
struct StartExploreArgs {
  std::string root_path;
  static constexpr auto arguments() {
    return std::tuple{arg("rootPath", &StartExploreArgs::root_path, core::Text{})};
  }
};
enum class SizeMode : std::uint8_t { apparent, disk };
inline constexpr std::array<std::string_view, 2> kSizeModes = {"apparent", "disk"}; // by SizeMode
struct ListExploreFolderArgs {
  std::string path;
  SizeMode size_mode = SizeMode::apparent;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
  std::uint64_t depth = 1; // 2: each folder child also lists its largest children
  static constexpr auto arguments() {
    using Args = ListExploreFolderArgs;
    return std::tuple{arg("path", &Args::path, core::Text{}),
                      arg("sizeMode", &Args::size_mode, core::Choice{kSizeModes}),
                      arg("offset", &Args::offset, core::Whole{}),
                      arg("limit", &Args::limit, core::Whole{}),
                      arg("depth", &Args::depth, core::Whole{1, 2})};
  }
};
struct TrashExploreItemArgs {
  std::string path;
  static constexpr auto arguments() {
    return std::tuple{arg("path", &TrashExploreItemArgs::path, core::Text{})};
  }
};
struct StartDuplicatesArgs {
  std::string root_path;
  std::uint64_t min_size = core::kDefaultDuplicateMinSize;
  static constexpr auto arguments() {
    return std::tuple{arg("rootPath", &StartDuplicatesArgs::root_path, core::Text{}),
                      arg("minSize", &StartDuplicatesArgs::min_size, core::Whole{1, UINT64_MAX})};
  }
};
struct TrashVerifiedDuplicatesArgs {
  std::vector<std::string> paths;
  static constexpr auto arguments() {
    return std::tuple{arg("paths", &TrashVerifiedDuplicatesArgs::paths, core::Texts{})};
  }
};
// The settings as the page sent them, every field required: a page that sent part of them would
// otherwise reset the rest. The notice is not read.
struct SetSettingsArgs : core::Settings {
  static constexpr auto arguments() {
    using S = core::Settings;
    return std::tuple{
        arg("largeFileMinMb", &S::large_file_min_mb, core::Whole{1, core::kMaxLargeFileMinMb}),
        arg("oldDownloadDays", &S::old_download_days, core::Whole{1, core::kMaxOldDownloadDays}),
        arg("exploreRoot", &S::explore_root, core::Text{}),
        arg("sizeMode", &S::size_mode, core::Choice{core::kSettingsSizeModes}),
        arg("excludedFolders", &S::excluded_folders, core::Texts{})};
  }
};
struct ExcludeFolderArgs {
  std::string path;
  static constexpr auto arguments() {
    return std::tuple{arg("path", &ExcludeFolderArgs::path, core::Text{})};
  }
};
struct IncludeFolderArgs {
  std::string path;
  static constexpr auto arguments() {
    return std::tuple{arg("path", &IncludeFolderArgs::path, core::Text{})};
  }
};
// Runs the plan of that id; without one (the terminal only) the cleaning is previewed and run at
// once.
struct RunPlanArgs {
  std::optional<std::uint64_t> plan_id;
  static constexpr auto arguments() {
    return std::tuple{arg("planId", &RunPlanArgs::plan_id, core::LeftOutInTerminal<core::Whole>{})};
  }
};

// Left out, or null: the member stays empty, in the window as in the terminal.
template <class Rule> struct Optional {
  Rule rule;
  template <class T>
  core::Status read(const core::ArgSource& src, std::string_view key, std::optional<T>& out) const {
    if (!src.payload.is_object() || !src.payload.contains(key) || src.payload[key].is_null()) {
      return core::Unit{};
    }
    T value{};
    auto read = rule.read(src, key, value);
    if (read) {
      out = std::move(value);
    }
    return read;
  }
};

// One end of a comparison: a snapshot's id, or "now" (the window's index of the root), which
// leaves the member empty.
struct SnapshotPoint {
  core::Status read(const core::ArgSource& src, std::string_view key,
                    std::optional<std::int64_t>& out) const;
};

struct ListSnapshotsArgs {
  std::optional<std::string> root;
  static constexpr auto arguments() {
    return std::tuple{arg("root", &ListSnapshotsArgs::root, Optional<core::Text>{})};
  }
};
inline constexpr std::uint64_t kMaxChangesDepth = 4096;
struct GetChangesArgs {
  std::string root;
  std::optional<std::int64_t> from; // empty: now
  std::optional<std::int64_t> to;
  std::optional<std::uint64_t> depth;
  std::optional<std::string> folder;
  static constexpr auto arguments() {
    using Args = GetChangesArgs;
    return std::tuple{arg("root", &Args::root, core::Text{}),
                      arg("from", &Args::from, SnapshotPoint{}),
                      arg("to", &Args::to, SnapshotPoint{}),
                      arg("depth", &Args::depth, Optional<core::Whole>{{0, kMaxChangesDepth}}),
                      arg("folder", &Args::folder, Optional<core::Text>{})};
  }
};
struct GetDriveTrendArgs {
  std::string drive;
  static constexpr auto arguments() {
    return std::tuple{arg("drive", &GetDriveTrendArgs::drive, core::Text{})};
  }
};
struct OpenScanFileArgs {
  std::string path;
  static constexpr auto arguments() {
    return std::tuple{arg("path", &OpenScanFileArgs::path, core::Text{})};
  }
};

Result<core::SystemInfo> get_system_info(const Env& env);
// Also keeps each drive's free space in the history, at most once an hour a drive; a failure to
// keep it only goes to the window's notices (`jobs`, absent in the terminal).
Result<std::vector<core::DriveInfo>> get_drives(const Env& env, Jobs* jobs = nullptr);
Result<std::vector<core::CategoryInfo>> scan_categories(const ScanCategoriesArgs& args,
                                                        const Env& env);
Result<std::vector<core::FileInfo>> find_large_files(const FindLargeFilesArgs& args,
                                                     const Env& env);
Result<std::vector<core::FileInfo>> find_old_downloads(const FindOldDownloadsArgs& args,
                                                       const Env& env);
Result<std::vector<core::DuplicateGroup>> find_duplicates(const FindDuplicatesArgs& args,
                                                          const Env& env);
Result<std::vector<core::AppInfo>> get_installed_apps(const Env& env);
Result<core::Null> uninstall_app(const UninstallAppArgs& args, const Env& env);
Result<core::DeleteResult> clean_app_cache(const CleanAppCacheArgs& args, const Env& env);
Result<core::DeleteResult> delete_items(const DeleteItemsArgs& args, const Env& env);
Result<core::Null> open_in_explorer(const OpenInExplorerArgs& args, const Env& env);
Result<core::TempInfo> get_temp_info(const Env& env);
Result<core::RecycleBinInfo> get_recycle_bin_size(const Env& env);

// The permanent removals: a preview answers what would go and, in the window, keeps that plan
// in `plans`; the run removes only what the plan of its id listed, once, and answers what went.
// `plans` is null in the terminal, which keeps no plans.
Result<core::CleanPlan> preview_clean_temp(const Env& env, ReportedItems* plans);
Result<core::DeleteResult> clean_temp_files(const RunPlanArgs& args, const Env& env,
                                            ReportedItems* plans);
Result<core::CleanPlan> preview_empty_trash(const Env& env, ReportedItems* plans);
Result<core::DeleteResult> empty_recycle_bin(const RunPlanArgs& args, const Env& env,
                                             ReportedItems* plans);

// The settings kept in env.settings_file. get_settings carries the notice of a damaged file set
// aside once; the others answer the settings as stored, or one error text with nothing written.
Result<core::Settings> get_settings(const Env& env);
Result<core::Settings> set_settings(const SetSettingsArgs& args, const Env& env);
// `path` must be an existing folder; it is added in its normal form (once).
Result<core::Settings> exclude_folder(const ExcludeFolderArgs& args, const Env& env);
// `path` in its normal form leaves the list; a folder not in it changes nothing.
Result<core::Settings> include_folder(const IncludeFolderArgs& args, const Env& env);

// The long jobs' stop and status, the same for every kind.
template <class Work> Result<typename Work::Status> stop_job(Job<Work>& job) {
  return job.stop();
}
template <class Work> Result<typename Work::Status> job_status(const Job<Work>& job) {
  return job.status();
}

// A root at or below an excluded folder is refused; excluded folders below it are shown, not
// entered.
// A complete build is kept in the history; what keeps it from being kept goes to `notes`.
Result<core::ExploreStatus> start_explore(const StartExploreArgs& args, ExploreJob& job,
                                          const Env& env,
                                          std::shared_ptr<HistoryNotes> notes = nullptr);
// The explore job reading an export file instead of building: its tree can be listed and
// compared, never trashed or revealed, and is not kept in the history.
Result<core::ExploreStatus> open_scan_file(const OpenScanFileArgs& args, ExploreJob& job);
Result<core::ExploreFolder> list_explore_folder(const ListExploreFolderArgs& args,
                                                const ExploreJob& job);
Result<core::ExploreTrashResult> trash_explore_item(const TrashExploreItemArgs& args,
                                                    const ExploreJob& job, const Env& env);

// A root at or below an excluded folder is refused; excluded folders below it are left out.
Result<core::DuplicatesStatus> start_duplicates(const StartDuplicatesArgs& args, DuplicatesJob& job,
                                                const Env& env);
Result<core::VerifiedDuplicates> list_verified_duplicates(const DuplicatesJob& job);
Result<core::DeleteResult> trash_verified_duplicates(const TrashVerifiedDuplicatesArgs& args,
                                                     const DuplicatesJob& job, const Env& env);

// The two verified-duplicates queries on a result at hand.
core::VerifiedDuplicates list_kept_duplicates(const KeptDuplicates& kept);
core::DeleteResult trash_kept_duplicates(KeptDuplicates& kept,
                                         const std::vector<std::string>& paths, const Env& env);

// The history: snapshots of explore builds and what changed between them. Each opens the user's
// store (platform::history_file_path); in the window, the store's notices are held in `jobs`
// for get_history_notice.
Result<core::SnapshotList> list_snapshots(const ListSnapshotsArgs& args, const Env& env,
                                          Jobs* jobs);
// "now" is the window's explore index of the root (none in the terminal).
Result<core::ChangesReport> get_changes(const GetChangesArgs& args, const Env& env, Jobs* jobs);
// The home's newest snapshot against the newest a day or more older.
Result<core::GrowthSummary> get_growth_summary(const Env& env, Jobs* jobs);
Result<core::DriveTrend> get_drive_trend(const GetDriveTrendArgs& args, const Env& env, Jobs* jobs);
Result<core::Empty> forget_history(const Env& env, Jobs* jobs);
// What the page has not been told yet: a store set aside, a build not kept.
Result<core::HistoryNotice> get_history_notice(const Env& env, Jobs* jobs);

// The two explore queries on an index at hand.
Result<core::ExploreFolder> list_index_folder(const core::ExploreIndex& index,
                                              const ListExploreFolderArgs& args);
Result<core::ExploreTrashResult> trash_index_item(core::ExploreIndex& index,
                                                  const std::string& path, const Env& env);

} // namespace cindral::cmd
