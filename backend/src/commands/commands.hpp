// The fifteen command bodies: decoded arguments and the environment in, the command's record or
// one error text out. Each family lives in its own file of this folder.
#pragma once

#include "core/env.hpp"
#include "core/records.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace cindral::cmd {

using core::Env;
using core::Result;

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
Result<core::DeleteResult> clean_temp_files(const Env& env);
Result<core::RecycleBinInfo> get_recycle_bin_size(const Env& env);
Result<bool> empty_recycle_bin(const Env& env);

} // namespace cindral::cmd
