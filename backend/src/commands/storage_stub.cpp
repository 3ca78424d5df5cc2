// Storage analysis: categories, large files, old downloads, duplicates.
// Placeholder bodies until the family lands; each answers an error text that names it.
#include "commands.hpp"

namespace cindral::cmd {
namespace {
core::Error not_built(const char* name) {
  return core::fail(std::string(name) + " is not available in this build yet");
}
} // namespace

Result<std::vector<core::CategoryInfo>> scan_categories(const ScanCategoriesArgs& /*args*/,
                                                        const Env& /*env*/) {
  return not_built("scan_categories");
}

Result<std::vector<core::FileInfo>> find_large_files(const FindLargeFilesArgs& /*args*/,
                                                     const Env& /*env*/) {
  return not_built("find_large_files");
}

Result<std::vector<core::FileInfo>> find_old_downloads(const FindOldDownloadsArgs& /*args*/,
                                                       const Env& /*env*/) {
  return not_built("find_old_downloads");
}

Result<std::vector<core::DuplicateGroup>> find_duplicates(const FindDuplicatesArgs& /*args*/,
                                                          const Env& /*env*/) {
  return not_built("find_duplicates");
}

} // namespace cindral::cmd
