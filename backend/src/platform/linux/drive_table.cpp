// The local drives: mounts of /proc/self/mountinfo backed by a local,
// non-removable block device, plus the file system of "/", one entry per device, with labels from
// /dev/disk/by-label or the file system itself and statvfs figures. May assume a mounted /proc;
// a missing /sys or /dev/disk only costs the removable test or the label.
#include "platform/linux/drive_table.hpp"

#include "core/os_error.hpp"
#include "core/path_text.hpp"
#include "core/posix/folder_records.hpp"
#include "core/posix/unique_fd.hpp"
#include "core/utf8_text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <set>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

// Read-only images that package managers mount (snaps, live media); never a user's drive.
constexpr std::array<std::string_view, 3> kImageTypes = {"squashfs", "iso9660", "erofs"};

// mountinfo writes blanks, tabs, line breaks and backslashes in names as \ooo.
std::string unescape_octal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool escape = text[i] == '\\' && i + 3 < text.size();
    if (escape && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' &&
        text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
      out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                      (text[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string_view> split_blanks(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    const auto end = std::min(line.find(' ', start), line.size());
    if (end > start) {
      fields.push_back(line.substr(start, end - start));
    }
    start = end + 1;
  }
  return fields;
}

std::optional<MountEntry> parse_mount_line(std::string_view line) {
  const auto fields = split_blanks(line);
  // id parent major:minor root mount-point options [optional fields...] - type source options
  std::size_t dash = 6;
  while (dash < fields.size() && fields[dash] != "-") {
    ++dash;
  }
  if (fields.size() < 6 || dash + 2 >= fields.size()) {
    return std::nullopt;
  }
  return MountEntry{std::string(fields[2]), unescape_octal(fields[4]),
                    unescape_octal(fields[dash + 1]), unescape_octal(fields[dash + 2])};
}

std::string device_key(dev_t device) {
  return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::string read_first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A partition inherits the removable flag of the disk it belongs to.
bool removable(const std::string& key) {
  const std::string dir = "/sys/dev/block/" + key;
  struct stat st {};
  const bool partition = ::stat((dir + "/partition").c_str(), &st) == 0;
  return read_first_line(dir + (partition ? "/../removable" : "/removable")) == "1";
}

std::optional<std::string> local_block_device(const MountEntry& mount) {
  struct stat st {};
  if (mount.source.rfind("/dev/", 0) != 0 || ::stat(mount.source.c_str(), &st) != 0 ||
      !S_ISBLK(st.st_mode)) {
    return std::nullopt;
  }
  std::string key = device_key(st.st_rdev);
  if (removable(key)) {
    return std::nullopt;
  }
  return key;
}

int hex_value(char digit) {
  return std::isdigit(static_cast<unsigned char>(digit)) != 0
             ? digit - '0'
             : std::tolower(static_cast<unsigned char>(digit)) - 'a' + 10;
}

// udev writes unsafe bytes of a label in a by-label link name as \xHH.
std::string unescape_hex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0 &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3])) != 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3])));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<std::string> label_from_udev(const std::string& source) {
  struct stat device {};
  if (::stat(source.c_str(), &device) != 0 || !S_ISBLK(device.st_mode)) {
    return std::nullopt;
  }
  const std::string dir = "/dev/disk/by-label";
  const core::UniqueFd listing(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) {
    return std::nullopt;
  }
  std::optional<std::string> label;
  core::read_folder(listing.get(), [&](const char* name, unsigned char /*type*/) {
    struct stat st {};
    if (!label && ::fstatat(listing.get(), name, &st, 0) == 0 && S_ISBLK(st.st_mode) &&
        st.st_rdev == device.st_rdev) {
      label = unescape_hex(name);
    }
  });
  return label;
}

// The label the mounted file system itself reports (ext4, btrfs, xfs, f2fs and others).
std::string label_from_file_system(const std::string& mount_point) {
  const core::UniqueFd fd(
      ::open(mount_point.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    return "";
  }
  std::array<char, FSLABEL_MAX + 1> label{};
  const bool ok = ::ioctl(fd.get(), FS_IOC_GETFSLABEL, label.data()) == 0;
  return ok ? std::string(label.data(), ::strnlen(label.data(), FSLABEL_MAX)) : "";
}

// a - b, or 0 where a broken file system reports more free blocks than it has.
std::uint64_t minus_or_zero(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

} // namespace

void set_space(core::LocalDrive& drive, const struct statvfs& figures) {
  const std::uint64_t unit = figures.f_frsize;
  const std::uint64_t used = minus_or_zero(figures.f_blocks, figures.f_bfree) * unit;
  drive.free = static_cast<std::uint64_t>(figures.f_bavail) * unit;
  drive.size = used + drive.free;
  drive.reserved = minus_or_zero(figures.f_bfree, figures.f_bavail) * unit;
}

core::LocalDrive measure_drive(const MountEntry& mount) {
  core::LocalDrive drive{mount.mount_point, "", mount.fs_type, 0, 0, 0};
  drive.label = label_from_udev(mount.source).value_or(label_from_file_system(mount.mount_point));
  struct statvfs figures {};
  if (::statvfs(mount.mount_point.c_str(), &figures) == 0) {
    set_space(drive, figures);
  }
  return drive;
}

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = std::min(text.find('\n', start), text.size());
    if (auto mount = parse_mount_line(text.substr(start, end - start))) {
      mounts.push_back(std::move(*mount));
    }
    start = end + 1;
  }
  return mounts;
}

std::vector<MountEntry> pick_drive_mounts(const std::vector<MountEntry>& mounts,
                                          const DeviceProbe& probe) {
  std::vector<MountEntry> picked;
  std::set<std::string> seen;
  // The first drive is the one the storage views scan, so the root file system leads.
  for (const auto& mount : mounts) {
    if (mount.mount_point == "/") {
      seen.insert(probe(mount).value_or(mount.device));
      picked.push_back(mount);
      break;
    }
  }
  for (const auto& mount : mounts) {
    const bool image =
        std::find(kImageTypes.begin(), kImageTypes.end(), mount.fs_type) != kImageTypes.end();
    if (mount.mount_point == "/" || image) {
      continue;
    }
    const auto key = probe(mount);
    if (key && seen.insert(*key).second) {
      picked.push_back(mount);
    }
  }
  return picked;
}

core::Result<std::vector<core::LocalDrive>> local_drives() {
  std::ifstream in("/proc/self/mountinfo");
  if (!in) {
    return core::fail(core::os_error_text("/proc/self/mountinfo", errno));
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<core::LocalDrive> drives;
  for (const auto& mount : pick_drive_mounts(parse_mountinfo(text.str()), local_block_device)) {
    drives.push_back(measure_drive(mount));
  }
  return drives;
}

std::vector<core::LocalDrive> shown_drives(std::vector<core::LocalDrive> drives) {
  std::erase_if(drives, [](const core::LocalDrive& drive) { return drive.size == 0; });
  for (auto& drive : drives) {
    drive.id = core::utf8_lossy(drive.id);
    drive.label = core::utf8_lossy(drive.label);
    drive.file_system = core::utf8_lossy(drive.file_system);
  }
  return drives;
}

} // namespace cindral::platform
