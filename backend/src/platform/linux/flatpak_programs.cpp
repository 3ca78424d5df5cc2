// Flatpak apps as programs: each installed app of the system and user installations that exports
// a desktop entry, with the origin and installed size its deploy record holds.
#include "core/folder_size.hpp"
#include "core/path_text.hpp"
#include "platform/linux/desktop_apps.hpp"
#include "platform/linux/text_file.hpp"

#include <algorithm>
#include <dirent.h>

namespace cindral::platform {
namespace {

// Application IDs are reverse-DNS names; anything else never reaches a command line.
bool safe_app_id(std::string_view id) {
  return !id.empty() && id.front() != '-' &&
         id.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") ==
             std::string_view::npos;
}

std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) {
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

// Offsets that frame a GVariant container are as wide as its size requires.
std::size_t offset_width(std::size_t size) {
  return size <= 0xFF ? 1 : size <= 0xFFFF ? 2 : size <= 0xFFFFFFFFULL ? 4 : 8;
}

std::uint64_t little_endian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i > 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i - 1]);
  }
  return value;
}

std::optional<ProgramEntry> program_of(const FlatpakInstallation& inst, const std::string& id) {
  const std::string app_dir = core::join_path(core::join_path(inst.path, "app"), id);
  const std::string active = core::join_path(app_dir, "current/active");
  const std::string exported =
      core::join_path(inst.path, "exports/share/applications/" + id + ".desktop");
  const auto parsed = parse_desktop_entry(read_text_file(exported));
  if (!safe_app_id(id) || !parsed || !parsed->shown) {
    return std::nullopt;
  }
  auto deploy = parse_flatpak_deploy(read_text_file(core::join_path(active, "deploy")));
  if (!deploy) {
    deploy = DeployData{"", core::folder_size(core::join_path(active, "files"), UINT64_MAX).bytes};
  }
  const std::string command = std::string("flatpak uninstall ") + (inst.user ? "--user " : "");
  ProgramEntry p;
  p.display_name = parsed->entry.name;
  p.estimated_kib = (deploy->installed_size + 1023) / 1024;
  p.install_date = local_date_of(active);
  p.publisher = deploy->origin;
  p.install_location = app_dir;
  p.uninstall = command + id;
  p.quiet_uninstall = command + "-y " + id;
  return p;
}

} // namespace

// The record is the GVariant "(ssasta{sv})": origin, commit, sub-paths, installed size (stored
// big-endian), metadata. The three variable members before the size end at framing offsets kept,
// last member first, at the very end of the record.
std::optional<DeployData> parse_flatpak_deploy(std::string_view bytes) {
  const std::size_t width = offset_width(bytes.size());
  if (bytes.size() < 3 * width) {
    return std::nullopt;
  }
  const auto frame = [&](std::size_t n) { // n = 1: the origin's end
    return little_endian(bytes.substr(bytes.size() - n * width, width));
  };
  const std::uint64_t origin_end = frame(1), commit_end = frame(2), subpaths_end = frame(3);
  const std::uint64_t size_at = (subpaths_end + 7) / 8 * 8;
  const std::uint64_t limit = bytes.size() - 3 * width;
  if (origin_end == 0 || origin_end > commit_end || commit_end > subpaths_end ||
      size_at + 8 > limit || bytes[origin_end - 1] != '\0') {
    return std::nullopt;
  }
  DeployData data;
  data.origin = std::string(bytes.substr(0, origin_end - 1));
  for (std::size_t i = 0; i < 8; ++i) {
    data.installed_size =
        (data.installed_size << 8) | static_cast<unsigned char>(bytes[size_at + i]);
  }
  return data;
}

std::vector<ProgramEntry> flatpak_programs(const std::vector<FlatpakInstallation>& installations) {
  std::vector<ProgramEntry> programs;
  for (const auto& inst : installations) {
    for (const auto& id : folder_names(core::join_path(inst.path, "app"))) {
      if (auto program = program_of(inst, id)) {
        programs.push_back(std::move(*program));
      }
    }
  }
  return programs;
}

} // namespace cindral::platform
