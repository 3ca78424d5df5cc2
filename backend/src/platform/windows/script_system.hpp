// Windows: the system's facts as the fixed scripts print them, over any runner of scripts, so that
// the readers can be tried on recorded output.
#pragma once

#include "core/result.hpp"
#include "core/system_access.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace cindral::platform {

// Runs one fixed script and answers its standard output or the runner's error text.
using ScriptRunner = std::function<core::Result<std::string>(std::string_view script)>;

// Each function runs its script of platform/windows/scripts.hpp through `run` and reads the output:
//  - local_drives: one drive per element with a positive whole Size, in the script's order;
//    absent or mistyped texts are "", a FreeSpace that is not a whole number 0. Fails with the
//    runner's error or the JSON reader's description of unreadable output.
//  - trash_summary: Count and Size, each 0 unless a whole number; output that is not JSON reads
//    as nothing. Fails only with the runner.
//  - list_trash: one item per element whose Path is a "$R..." file or folder that can be looked
//    at, beside its "$I..." information file; Name and Folder make the original path. Empty
//    output is an empty bin; output that is not JSON fails.
//  - remove_trash: no script: each listed item still the one listed (same volume and file
//    index) is removed by the removal engine, then its "$I" file. Nothing else is touched: the
//    bin is never emptied whole.
//  - installed_programs: one program per element with a text DisplayName and a positive whole
//    EstimatedSize, in the script's order (the script sorts them); absent or mistyped texts are
//    "". Fails as local_drives does.
core::SystemAccess script_system(ScriptRunner run);

} // namespace cindral::platform
