// FileInfo records as the storage searches fill them, from what the walk reported.
#pragma once

#include "core/records.hpp"
#include "core/walk.hpp"

#include <string>
#include <string_view>

namespace cindral::core {

// The lower-cased text after the last dot of a name; "" when there is no dot, the only dot opens
// the name (".gitignore") or the name ends with a dot.
std::string extension_of(std::string_view name);

enum class AccessTime { Filled, Empty };

// path, name, size, modified, (accessed), ext and is_dir false, from one walk entry.
FileInfo file_info(const WalkEntry& entry, AccessTime accessed);

} // namespace cindral::core
