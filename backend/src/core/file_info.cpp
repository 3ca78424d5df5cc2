// FileInfo building shared by the large-file, old-downloads and duplicate searches.
#include "core/file_info.hpp"

#include "core/timestamp.hpp"
#include "core/unicode.hpp"

namespace cindral::core {

std::string extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
    return "";
  }
  return to_lower_full(name.substr(dot + 1));
}

FileInfo file_info(const WalkEntry& entry, AccessTime accessed) {
  FileInfo info;
  info.path = entry.path;
  info.name = entry.name;
  info.size = entry.size;
  info.modified = timestamp_text(entry.modified);
  if (accessed == AccessTime::Filled) {
    info.accessed = timestamp_text(entry.accessed);
  }
  info.ext = extension_of(entry.name);
  return info;
}

} // namespace cindral::core
