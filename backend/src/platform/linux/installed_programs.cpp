// The programs of every source gathered, then filtered, ordered and turned into records.
#include "platform/linux/installed_programs.hpp"

#include "core/utf8_text.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

namespace cindral::platform {
namespace {

// Copies the fields in InstalledProgram's order, passing each text through utf8_lossy so
// ill-formed bytes become U+FFFD.
core::InstalledProgram listed(const ProgramEntry& entry) {
  core::RecordedUse use = entry.use;
  // A package's folder changes when it is updated; an AppImage's holds other programs.
  use.location_shows_use = false;
  return {core::utf8_lossy(entry.display_name),     entry.estimated_kib,
          core::utf8_lossy(entry.install_date),     core::utf8_lossy(entry.publisher),
          core::utf8_lossy(entry.install_location), core::utf8_lossy(entry.uninstall),
          core::utf8_lossy(entry.quiet_uninstall),  use};
}

// The shown entries that no package program stands for.
std::vector<DesktopEntry> unowned(std::vector<DesktopEntry> entries,
                                  const std::vector<ProgramEntry>& programs) {
  // Collects the desktop ids of every program found so far. The entries are taken by value, so the
  // caller's list stays untouched.
  std::set<std::string> owned;
  for (const auto& program : programs) {
    owned.insert(program.desktop_ids.begin(), program.desktop_ids.end());
  }
  std::erase_if(entries, [&](const DesktopEntry& e) { return owned.count(e.id) != 0; });
  return entries;
}

} // namespace

std::vector<core::InstalledProgram> installed_programs(const ProgramSources& sources) {
  // Order matters: Flatpak programs must be appended before unowned runs, so that AppImages are
  // searched for only among entries that no dpkg or Flatpak program owns. Recorded use is then
  // added to every program before listing.
  const auto entries = desktop_entries(sources.application_dirs);
  auto programs = dpkg_programs(entries, sources.dpkg_admin_dir);
  auto flatpaks = flatpak_programs(sources.flatpak);
  programs.insert(programs.end(), flatpaks.begin(), flatpaks.end());
  auto appimages = appimage_programs(unowned(entries, programs), sources.appimage_dirs);
  programs.insert(programs.end(), appimages.begin(), appimages.end());
  add_recorded_use(programs, sources.recent_files, sources.flatpak_app_data);
  return listed_programs(std::move(programs));
}

std::vector<core::InstalledProgram> listed_programs(std::vector<ProgramEntry> programs) {
  std::erase_if(programs, [](const ProgramEntry& p) {
    return p.display_name.empty() || p.estimated_kib == 0;
  });
  // The sort is stable, so with sizes 500, 200 (dpkg) and 200 (Flatpak) the dpkg program stays
  // ahead of the Flatpak one.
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
