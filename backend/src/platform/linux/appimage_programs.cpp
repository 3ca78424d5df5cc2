// AppImages as programs: single files that run from wherever they lie, found through the desktop
// entries that start them and in the folders where people and integration tools keep them.
#include "core/path_text.hpp"
#include "platform/linux/desktop_apps.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <glib.h>
#include <map>
#include <sys/stat.h>
#include <utility>

namespace cindral::platform {
namespace {

constexpr std::string_view kAppImageSuffix = ".AppImage";
constexpr std::uint64_t kBytesPerBlock = 512; // st_blocks counts 512-byte units
constexpr std::uint64_t kBytesPerKib = 1024;

// Architecture names as AppImage file names carry them ("x86_64" arrives as "x86" and "64").
constexpr std::array<std::string_view, 10> kArchitectures = {
    "x86", "x64", "amd64", "i386", "i686", "aarch64", "arm64", "armhf", "arm", "linux"};

bool version_or_architecture(std::string_view part) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (part.empty()) {
    return false;
  }
  if (digit(part[0]) || ((part[0] == 'v' || part[0] == 'V') && part.size() > 1 && digit(part[1]))) {
    return true;
  }
  g_autofree gchar* lower = g_ascii_strdown(part.data(), static_cast<gssize>(part.size()));
  return std::find(kArchitectures.begin(), kArchitectures.end(), std::string_view(lower)) !=
         kArchitectures.end();
}

struct FileId {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileId&) const = default;
};

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::vector<std::string> appimages_in(const std::string& folder) {
  std::vector<std::string> files;
  g_autoptr(GDir) listing = g_dir_open(folder.c_str(), 0, nullptr);
  if (listing == nullptr) {
    return files;
  }
  while (const char* name = g_dir_read_name(listing)) {
    if (is_appimage(name)) {
      files.push_back(core::join_path(folder, name));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string_view without_suffix(std::string_view name) {
  return is_appimage(name) ? name.substr(0, name.size() - kAppImageSuffix.size()) : name;
}

// Named by the file name it was found under (a link's own), placed where the file really lies.
ProgramEntry appimage_program(const std::string& path, const struct stat& st) {
  const std::string_view name = core::last_component(path);
  const std::string file = real_path(path);
  const std::uint64_t bytes = static_cast<std::uint64_t>(st.st_blocks) * kBytesPerBlock;
  ProgramEntry p;
  p.display_name = appimage_name(name);
  p.estimated_kib = (bytes + kBytesPerKib - 1) / kBytesPerKib;
  p.install_date = local_date_of(file);
  p.install_location = core::split_parent(file).parent;
  add_once(p.use_names, p.display_name);
  add_once(p.use_names, without_suffix(name));
  p.executables = {file};
  return p;
}

// The AppImages found so far, each file once by device and inode.
class Found {
public:
  // A desktop entry, when given, names the program and adds to what it is known by.
  void add(const std::string& path, const DesktopEntry* entry) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return;
    }
    const auto [it, fresh] = index_.emplace(FileId{st.st_dev, st.st_ino}, programs_.size());
    if (fresh) {
      programs_.push_back(appimage_program(path, st));
    }
    if (entry != nullptr) {
      ProgramEntry& program = programs_[it->second];
      if (program.desktop_ids.empty()) {
        program.display_name = entry->name;
      }
      add_identity(*entry, program);
    }
  }

  std::vector<ProgramEntry> take() { return std::move(programs_); }

private:
  std::map<FileId, std::size_t> index_;
  std::vector<ProgramEntry> programs_;
};

} // namespace

std::string appimage_name(std::string_view file_name) {
  const std::string_view stem = without_suffix(file_name);
  for (std::size_t cut = stem.find_first_of("-_"); cut != std::string_view::npos;
       cut = stem.find_first_of("-_", cut + 1)) {
    const std::size_t next = stem.find_first_of("-_", cut + 1);
    const std::string_view part =
        stem.substr(cut + 1, next == std::string_view::npos ? next : next - cut - 1);
    if (cut > 0 && version_or_architecture(part)) {
      return std::string(stem.substr(0, cut));
    }
  }
  return std::string(stem);
}

std::vector<ProgramEntry> appimage_programs(const std::vector<DesktopEntry>& entries,
                                            const std::vector<std::string>& folders) {
  Found found;
  for (const auto& entry : entries) {
    if (is_appimage(entry.executable)) {
      found.add(entry.executable, &entry);
    }
  }
  for (const auto& folder : folders) {
    for (const auto& file : appimages_in(folder)) {
      found.add(file, nullptr);
    }
  }
  return found.take();
}

} // namespace cindral::platform
