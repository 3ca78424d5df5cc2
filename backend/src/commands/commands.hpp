// The command bodies: decoded arguments and the environment in, the command's record or one error
// text out. Each family lives in its own file of this folder. The explore and verified-duplicates
// commands also take the window's job of their kind, which holds the result they read.
#pragma once

#include "core/env.hpp"
#include "core/records.hpp"
#include "core/result.hpp"
#include "duplicates_job.hpp"
#include "explore_job.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cindral::cmd {

using core::Env;
using core::Result;

class ReportedItems;

struct ScanCategoriesArgs {
  std::string drive_letter;
};
struct FindLargeFilesArgs {
  std::string dir_path;
  std::uint64_t min_size_mb = 0;
};
struct FindOldDownloadsArgs {
  std::uint64_t days_old = 0;
};
struct FindDuplicatesArgs {
  std::string dir_path;
};
struct UninstallAppArgs {
  std::string uninstall_string;
  bool quiet = false;
};
struct CleanAppCacheArgs {
  std::vector<std::string> paths;
};
struct DeleteItemsArgs {
  std::vector<core::DeleteItem> items;
};
struct OpenInExplorerArgs {
  std::string path;
};
struct StartExploreArgs {
  std::string root_path;
};
enum class SizeMode : std::uint8_t { apparent, disk };
struct ListExploreFolderArgs {
  std::string path;
  SizeMode size_mode = SizeMode::apparent;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
  std::uint64_t depth = 1; // 2: each folder child also lists its largest children
};
struct TrashExploreItemArgs {
  std::string path;
};
struct StartDuplicatesArgs {
  std::string root_path;
  std::uint64_t min_size = core::kDefaultDuplicateMinSize;
};
struct TrashVerifiedDuplicatesArgs {
  std::vector<std::string> paths;
};
struct SetSettingsArgs {
  core::Settings settings; // as the page sent them; the notice is ignored
};
struct ExcludeFolderArgs {
  std::string path;
};
struct IncludeFolderArgs {
  std::string path;
};
// Runs the plan of that id; without one (the terminal only) the cleaning is previewed and run at
// once.
struct RunPlanArgs {
  std::optional<std::uint64_t> plan_id;
};

Result<core::SystemInfo> get_system_info(const Env& env);
Result<std::vector<core::DriveInfo>> get_drives(const Env& env);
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

// A root at or below an excluded folder is refused; excluded folders below it are shown, not
// entered.
Result<core::ExploreStatus> start_explore(const StartExploreArgs& args, ExploreJob& job,
                                          const Env& env);
Result<core::ExploreStatus> stop_explore(ExploreJob& job);
Result<core::ExploreStatus> get_explore_status(const ExploreJob& job);
Result<core::ExploreFolder> list_explore_folder(const ListExploreFolderArgs& args,
                                                const ExploreJob& job);
Result<core::ExploreTrashResult> trash_explore_item(const TrashExploreItemArgs& args,
                                                    const ExploreJob& job, const Env& env);

// A root at or below an excluded folder is refused; excluded folders below it are left out.
Result<core::DuplicatesStatus> start_duplicates(const StartDuplicatesArgs& args, DuplicatesJob& job,
                                                const Env& env);
Result<core::DuplicatesStatus> stop_duplicates(DuplicatesJob& job);
Result<core::DuplicatesStatus> get_duplicates_status(const DuplicatesJob& job);
Result<core::VerifiedDuplicates> list_verified_duplicates(const DuplicatesJob& job);
Result<core::DeleteResult> trash_verified_duplicates(const TrashVerifiedDuplicatesArgs& args,
                                                     const DuplicatesJob& job, const Env& env);

// The two verified-duplicates queries on a result at hand.
core::VerifiedDuplicates list_kept_duplicates(const KeptDuplicates& kept);
core::DeleteResult trash_kept_duplicates(KeptDuplicates& kept,
                                         const std::vector<std::string>& paths, const Env& env);

// The two explore queries on an index at hand.
Result<core::ExploreFolder> list_index_folder(const core::ExploreIndex& index,
                                              const ListExploreFolderArgs& args);
Result<core::ExploreTrashResult> trash_index_item(core::ExploreIndex& index,
                                                  const std::string& path, const Env& env);

} // namespace cindral::cmd
