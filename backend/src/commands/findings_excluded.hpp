// What the searches for findings (large files, old downloads, duplicates) leave out: the folders
// the user excluded, and the trash folders, whose items were already put aside and must not be
// offered again. Measurements (Explore, categories) count the trash like any folder, as du does.
#pragma once

#include "core/env.hpp"
#include "core/excluded_folders.hpp"

#include <memory>

namespace cindral::cmd {

std::shared_ptr<const core::ExcludedFolders> findings_excluded(const core::Env& env);

} // namespace cindral::cmd
