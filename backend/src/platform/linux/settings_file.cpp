// The settings file on Linux. Reading opens without blocking (a FIFO planted at the name must not
// hang the start) and reads at most one byte past the limit. Writing never opens the old name:
// the new text goes to a fresh name created exclusively in the same folder, which rename then
// puts in place, so a link at the old name is replaced as a link and nothing is written through
// it.
#include "platform/settings_file.hpp"

#include "core/os_error.hpp"
#include "core/path_text.hpp"
#include "core/posix/unique_fd.hpp"
#include "core/settings.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;
constexpr int kTempAttempts = 100;

// The file's bytes, one past the limit at most; the errno of opening or reading it otherwise.
struct FileBytes {
  std::string text;
  int error = 0;
  bool regular = true;
};

FileBytes read_bytes(const std::string& path) {
  FileBytes out;
  const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    out.error = errno;
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.regular = false;
    return out;
  }
  char buffer[16384];
  while (out.text.size() <= core::kMaxSettingsFileBytes) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      out.error = errno;
      return out;
    }
    if (got == 0) {
      break;
    }
    out.text.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

// Why the bytes are no settings, or nothing when they are.
core::Result<core::Settings> settings_of(const FileBytes& bytes) {
  if (!bytes.regular) {
    return core::fail("not a regular file");
  }
  if (bytes.text.size() > core::kMaxSettingsFileBytes) {
    return core::fail("larger than " + std::to_string(core::kMaxSettingsFileBytes >> 20U) + " MiB");
  }
  return core::parse_settings(bytes.text);
}

std::string set_aside(const std::string& path, const std::string& reason) {
  const std::string kept = path + ".bak";
  std::string notice = "Settings were damaged and were reset (" + reason + "); ";
  if (::rename(path.c_str(), kept.c_str()) != 0) {
    return notice + "the damaged file could not be set aside: " + core::os_error_reason(errno);
  }
  return notice + "the old file is kept as " + kept;
}

// Makes each missing folder of `folder` with mode 0700; the errno of the first that cannot be.
int make_folders(const std::filesystem::path& folder) {
  std::filesystem::path level;
  for (const auto& part : folder) {
    level /= part;
    if (::mkdir(level.c_str(), kFolderMode) != 0 && errno != EEXIST) {
      return errno;
    }
  }
  return 0;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// A new file of mode 0600 in the folder, created under a name no one else holds.
core::UniqueFd create_temp(int dir_fd, const std::string& name, std::string& temp_name) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp_name = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    core::UniqueFd fd(::openat(dir_fd, temp_name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kFileMode));
    if (fd.valid() || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return core::UniqueFd{};
}

// The folder is ours to keep private: a wider mode left by an earlier run or another tool is
// narrowed. Another owner's folder is left as it is.
void keep_private(int dir_fd) {
  struct stat st {};
  if (::fstat(dir_fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
    (void)::fchmod(dir_fd, st.st_mode & kFolderMode);
  }
}

// The errno of putting `text` in place as `name` in the folder open at `dir_fd`; 0 when done.
int replace_in(int dir_fd, const std::string& name, const std::string& text) {
  std::string temp_name;
  core::UniqueFd fd = create_temp(dir_fd, name, temp_name);
  if (!fd.valid()) {
    return errno;
  }
  int error = 0;
  if (::fchmod(fd.get(), kFileMode) != 0 || !write_all(fd.get(), text) || ::fsync(fd.get()) != 0) {
    error = errno != 0 ? errno : EIO;
  }
  if (error == 0) {
    error = fd.close(); // a write the file system could not keep shows here at the latest
  }
  if (error == 0 && ::renameat(dir_fd, temp_name.c_str(), dir_fd, name.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    (void)::unlinkat(dir_fd, temp_name.c_str(), 0);
    return error;
  }
  // The rename is durable only once the folder is flushed; an error here still leaves either
  // file whole.
  return ::fsync(dir_fd) != 0 ? errno : 0;
}

} // namespace

std::string settings_file_path(const core::Places& places) {
  if (places.config_home.empty() || places.config_home.front() != '/') {
    return "";
  }
  return core::join_path(core::join_path(places.config_home, "cindral"), "settings.json");
}

SettingsRead read_settings_file(const std::string& path) {
  SettingsRead out;
  if (path.empty()) {
    return out;
  }
  const FileBytes bytes = read_bytes(path);
  if (bytes.error == ENOENT || bytes.error == ENOTDIR) {
    return out;
  }
  if (bytes.error != 0) {
    out.notice = "Settings could not be read (" + core::os_error_reason(bytes.error) +
                 "); the defaults are used and the file was left as it is";
    return out;
  }
  auto settings = settings_of(bytes);
  if (!settings) {
    out.notice = set_aside(path, settings.error().text);
    return out;
  }
  out.settings = std::move(settings).value();
  return out;
}

core::Status write_settings_file(const std::string& path, const core::Settings& settings) {
  const std::filesystem::path file(path);
  const std::string folder = file.parent_path().string();
  const std::string name = file.filename().string();
  if (path.empty() || folder.empty() || name.empty()) {
    return core::fail("There is no configuration folder to keep the settings in");
  }
  const auto failed = [&folder](int error) {
    return core::fail("Cannot save the settings in " + folder + ": " +
                      core::os_error_reason(error));
  };
  if (const int error = make_folders(folder); error != 0) {
    return failed(error);
  }
  const core::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    return failed(errno);
  }
  keep_private(dir.get());
  if (const int error = replace_in(dir.get(), name, core::settings_text(settings)); error != 0) {
    return failed(error);
  }
  return core::Unit{};
}

} // namespace cindral::platform
