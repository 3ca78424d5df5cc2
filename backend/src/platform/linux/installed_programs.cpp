// The package programs as listed programs: filtered, ordered and turned into records.
#include "platform/linux/installed_programs.hpp"

#include "core/utf8_text.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace cindral::platform {
namespace {

core::InstalledProgram listed(const ProgramEntry& entry) {
  return {core::utf8_lossy(entry.display_name),     entry.estimated_kib,
          core::utf8_lossy(entry.install_date),     core::utf8_lossy(entry.publisher),
          core::utf8_lossy(entry.install_location), core::utf8_lossy(entry.uninstall),
          core::utf8_lossy(entry.quiet_uninstall)};
}

} // namespace

std::vector<core::InstalledProgram> listed_programs(std::vector<ProgramEntry> programs) {
  std::erase_if(programs, [](const ProgramEntry& p) {
    return p.display_name.empty() || p.estimated_kib == 0;
  });
  std::stable_sort(programs.begin(), programs.end(),
                   [](const ProgramEntry& a, const ProgramEntry& b) {
                     return a.estimated_kib > b.estimated_kib;
                   });
  std::vector<core::InstalledProgram> shown;
  shown.reserve(programs.size());
  std::transform(programs.begin(), programs.end(), std::back_inserter(shown), listed);
  return shown;
}

} // namespace cindral::platform
