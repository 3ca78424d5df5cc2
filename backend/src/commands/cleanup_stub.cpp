// Cleanup actions: deletion, temp files, reveal, app caches, uninstall.
// Placeholder bodies until the family lands; each answers an error text that names it.
#include "commands.hpp"

namespace cindral::cmd {
namespace {
core::Error not_built(const char* name) {
  return core::fail(std::string(name) + " is not available in this build yet");
}
} // namespace

Result<core::Null> uninstall_app(const UninstallAppArgs& /*args*/, const Env& /*env*/) {
  return not_built("uninstall_app");
}

Result<core::DeleteResult> clean_app_cache(const CleanAppCacheArgs& /*args*/, const Env& /*env*/) {
  return not_built("clean_app_cache");
}

Result<core::DeleteResult> delete_items(const DeleteItemsArgs& /*args*/, const Env& /*env*/) {
  return not_built("delete_items");
}

Result<core::Null> open_in_explorer(const OpenInExplorerArgs& /*args*/, const Env& /*env*/) {
  return not_built("open_in_explorer");
}

Result<core::TempInfo> get_temp_info(const Env& /*env*/) {
  return not_built("get_temp_info");
}

Result<core::DeleteResult> clean_temp_files(const Env& /*env*/) {
  return not_built("clean_temp_files");
}

} // namespace cindral::cmd
