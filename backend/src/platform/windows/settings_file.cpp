// The settings file on Windows, in the roaming application data folder. Reading asks for a disk
// file (a pipe or device planted at the name is no settings) and reads at most one byte past the
// limit. Writing never opens the old name: the new text goes to a fresh name created exclusively
// beside it, flushed, then moved over the old name, which replaces a link there as a link.
#include "platform/settings_file.hpp"

#include "core/path_text.hpp"
#include "core/remove_tree.hpp"
#include "core/settings.hpp"
#include "core/windows/wide_text.hpp"

#include <string_view>
#include <windows.h>

namespace cindral::platform {
namespace {

// Temporary names end in "-0" to "-99"; when all exist, replace_with answers ERROR_FILE_EXISTS.
constexpr int kTempAttempts = 100;

std::string reason_of(DWORD error) {
  // The Windows code goes through its errno equivalent so that reasons read alike on every
  // platform.
  return core::os_error_reason(core::errno_of(error));
}

struct FileBytes {
  std::string text;
  DWORD error = 0;
  // Stays true only when the handle is a disk file and not a directory; false means nothing is
  // read.
  bool regular = true;
};

FileBytes read_bytes(const std::string& path) {
  FileBytes out;
  // FILE_FLAG_BACKUP_SEMANTICS lets a directory open too, so a folder at the name is reported as
  // not a regular file instead of as an open error.
  HANDLE handle = CreateFileW(core::long_path(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    out.error = GetLastError();
    return out;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    out.regular = false;
  }
  char buffer[16384];
  DWORD got = 0;
  // Stops once the text is past the limit, so settings_of sees it as too large without reading the
  // rest of the file.
  while (out.regular && out.text.size() <= core::kMaxSettingsFileBytes) {
    if (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) == 0) {
      out.error = GetLastError();
      break;
    }
    // Zero bytes read with success is the end of the file.
    if (got == 0) {
      break;
    }
    out.text.append(buffer, got);
  }
  CloseHandle(handle);
  return out;
}

core::Result<core::Settings> settings_of(const FileBytes& bytes) {
  // The checks run in order: kind, then size, then content; each failure leads read_settings_file
  // to set the file aside.
  if (!bytes.regular) {
    return core::fail("not a regular file");
  }
  if (bytes.text.size() > core::kMaxSettingsFileBytes) {
    // Shifting by 20 gives whole MiB; a limit of 1048576 would read "larger than 1 MiB".
    return core::fail("larger than " + std::to_string(core::kMaxSettingsFileBytes >> 20U) + " MiB");
  }
  return core::parse_settings(bytes.text);
}

std::string set_aside(const std::string& path, const std::string& reason) {
  const std::string kept = path + ".bak";
  std::string notice = "Settings were damaged and were reset (" + reason + "); ";
  // An existing ".bak" is replaced; when the move fails the damaged file stays under its name and
  // the notice says why.
  if (MoveFileExW(core::long_path(path).c_str(), core::long_path(kept).c_str(),
                  MOVEFILE_REPLACE_EXISTING) == 0) {
    return notice + "the damaged file could not be set aside: " + reason_of(GetLastError());
  }
  return notice + "the old file is kept as " + kept;
}

// Makes each missing folder of `folder`; the Windows error of the first that cannot be.
DWORD make_folders(const std::string& folder) {
  const std::wstring wide = core::long_path(folder);
  // Anything already at the name, file or folder, ends the climb.
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return 0;
  }
  const auto cut = folder.find_last_of(core::kSeparators);
  // The climb stops at a drive root: for "C:\Users\a\cindral" it may go up to "C:\Users" but never
  // asks for "C:".
  if (cut != std::string::npos && cut > 0 && folder[cut - 1] != ':') {
    if (const DWORD error = make_folders(folder.substr(0, cut)); error != 0) {
      return error;
    }
  }
  // ERROR_ALREADY_EXISTS counts as success, so a folder made meanwhile by someone else does not
  // fail the save.
  return CreateDirectoryW(wide.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS
             ? 0
             : GetLastError();
}

bool write_all(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD put = 0;
    // A write that reports success with 0 bytes counts as a failure, so the loop cannot spin
    // forever.
    if (WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) == 0 ||
        put == 0) {
      return false;
    }
    text.remove_prefix(put);
  }
  return true;
}

// The Windows error of putting `text` in place at `path`; 0 when done.
DWORD replace_with(const std::string& path, const std::string& text) {
  const std::string folder(core::without_trailing_separators(
      std::string_view(path).substr(0, path.size() - core::last_component(path).size())));
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    // For "...\cindral\settings.json" in process 4242, the first name tried is
    // ".settings.json.tmp-4242-0" in the same folder, so the final move stays on one volume.
    const std::string temp = core::join_path(
        folder, "." + std::string(core::last_component(path)) + ".tmp-" +
                    std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt));
    const std::wstring wide_temp = core::long_path(temp);
    // CREATE_NEW fails on any existing name, so an existing file is never opened; only
    // ERROR_FILE_EXISTS moves on to the next attempt.
    HANDLE handle = CreateFileW(wide_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) {
        continue;
      }
      return GetLastError();
    }
    // The text is flushed before the move, so the name never points at content not yet on disk.
    DWORD error = write_all(handle, text) && FlushFileBuffers(handle) != 0 ? 0 : GetLastError();
    CloseHandle(handle);
    if (error == 0 && MoveFileExW(wide_temp.c_str(), core::long_path(path).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      error = GetLastError();
    }
    if (error != 0) {
      // After any failure, whether in writing, flushing or moving, the temporary file is deleted.
      DeleteFileW(wide_temp.c_str());
    }
    return error;
  }
  return ERROR_FILE_EXISTS;
}

} // namespace

std::string settings_file_path(const core::Places& places) {
  // An empty path tells read_settings_file to use the defaults and write_settings_file to refuse.
  if (places.data_home.empty()) {
    return "";
  }
  return core::join_path(core::join_path(places.data_home, "cindral"), "settings.json");
}

SettingsRead read_settings_file(const std::string& path) {
  SettingsRead out;
  if (path.empty()) {
    return out;
  }
  const FileBytes bytes = read_bytes(path);
  // A missing file or folder is a first run: defaults, no notice, nothing moved.
  if (bytes.error == ERROR_FILE_NOT_FOUND || bytes.error == ERROR_PATH_NOT_FOUND) {
    return out;
  }
  if (bytes.error != 0) {
    // Any other read error leaves the file untouched, unlike bad content, which is set aside
    // below.
    out.notice = "Settings could not be read (" + reason_of(bytes.error) +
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
  const std::string_view name = core::last_component(path);
  const std::string folder(core::without_trailing_separators(
      std::string_view(path).substr(0, path.size() - name.size())));
  // Guards a path with no folder or no name, such as "" or "settings.json" alone.
  if (path.empty() || folder.empty() || name.empty()) {
    return core::fail("There is no configuration folder to keep the settings in");
  }
  const auto failed = [&folder](DWORD error) {
    return core::fail("Cannot save the settings in " + folder + ": " + reason_of(error));
  };
  // The folders are made first, because the temporary file is created beside the target.
  if (const DWORD error = make_folders(folder); error != 0) {
    return failed(error);
  }
  if (const DWORD error = replace_with(path, core::settings_text(settings)); error != 0) {
    return failed(error);
  }
  return core::Unit{};
}

} // namespace cindral::platform
