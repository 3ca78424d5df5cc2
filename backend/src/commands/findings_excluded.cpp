// The user's excluded folders joined with the trash folders of this machine.
#include "commands/findings_excluded.hpp"

#include "platform/trash_folders.hpp"

namespace cindral::cmd {

std::shared_ptr<const core::ExcludedFolders> findings_excluded(const core::Env& env) {
  return std::make_shared<const core::ExcludedFolders>(
      env.excluded->with(platform::trash_folders(env.places)));
}

} // namespace cindral::cmd
