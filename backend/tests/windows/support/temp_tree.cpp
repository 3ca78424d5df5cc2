// Windows body of the test fixture trees: a unique folder below the temp folder, laid out with
// the wide-character API in the extended-length form, removed afterwards with the removal engine.
#include "support/temp_tree.hpp"

#include "core/path_text.hpp"
#include "core/remove_tree.hpp"
#include "core/windows/wide_text.hpp"

#include <atomic>
#include <stdexcept>
#include <windows.h>

namespace cindral::test {
namespace {

// Returns the temp folder as GetTempPathW gives it, with its trailing backslash; a failed call
// gives length 0 and so an empty string.
std::string temp_root() {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  return core::narrow(std::wstring_view(buffer, length));
}

// Reads GetLastError at the moment it throws, so it must run straight after the call that failed,
// before any other call that may set the error.
void require(bool done, const std::string& what) {
  if (!done) {
    throw std::runtime_error(what + " failed, Windows error " + std::to_string(GetLastError()));
  }
}

// Creates every missing ancestor of `path` but not `path` itself, recursing upwards until it
// reaches an existing folder and then creating on the way back down. ERROR_ALREADY_EXISTS counts
// as success, so a folder that appears in the meantime does no harm.
void make_parents(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string::npos) {
    return;
  }
  const std::string parent = path.substr(0, cut);
  const std::wstring wide = core::long_path(parent);
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return;
  }
  make_parents(parent);
  require(CreateDirectoryW(wide.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS,
          "CreateDirectoryW " + parent);
}

// FILETIME counts 100-nanosecond ticks since 1601; 11,644,473,600 is the number of seconds from
// then to the Unix epoch. For example, 0 seconds becomes 116,444,736,000,000,000 ticks, which is
// then split into its low and high 32 bits.
FILETIME file_time(std::int64_t seconds) {
  const auto ticks = static_cast<std::uint64_t>((seconds + 11'644'473'600) * 10'000'000);
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

} // namespace

// The name is made of the process id, the tick count and a counter. When it is taken, the loop
// tries again, and the counter has already moved on, so the next name differs; any other error
// throws.
TempTree::TempTree() {
  // Process ids repeat across Wine sessions, and a tree a crashed run left must not be reused.
  static std::atomic<unsigned> counter{0};
  for (;;) {
    root_ = core::join_path(temp_root(), "cindral-test-" + std::to_string(GetCurrentProcessId()) +
                                             "-" + std::to_string(GetTickCount64()) + "-" +
                                             std::to_string(counter++));
    if (CreateDirectoryW(core::long_path(root_).c_str(), nullptr) != 0) {
      return;
    }
    require(GetLastError() == ERROR_ALREADY_EXISTS, "CreateDirectoryW " + root_);
  }
}

// The result of the removal is discarded, because a destructor has no way to report it.
TempTree::~TempTree() {
  (void)core::remove_tree(root_);
}

// Forward slashes become backslashes, so "a/b" joins as root\a\b.
std::string TempTree::path(const std::string& relative) const {
  std::string native = relative;
  for (char& c : native) {
    c = c == '/' ? '\\' : c;
  }
  return core::join_path(root_, native);
}

// CREATE_ALWAYS truncates an existing file. Moving the pointer to `size` and calling SetEndOfFile
// sets the length without writing any bytes. The handle is closed before the check, so a throw
// does not leak it.
std::string TempTree::file(const std::string& relative, std::uint64_t size) {
  const std::string full = path(relative);
  make_parents(full);
  HANDLE handle = CreateFileW(core::long_path(full).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  require(handle != INVALID_HANDLE_VALUE, "CreateFileW " + full);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool sized =
      SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(handle) != 0;
  CloseHandle(handle);
  require(sized, "SetEndOfFile " + full);
  return full;
}

// file() is called first with only the path, which makes the parents and an empty file. That file
// is then reopened with TRUNCATE_EXISTING and written in a single WriteFile; a short write throws.
std::string TempTree::text_file(const std::string& relative, const std::string& content) {
  const std::string full = file(relative);
  HANDLE handle = CreateFileW(core::long_path(full).c_str(), GENERIC_WRITE, 0, nullptr,
                              TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  require(handle != INVALID_HANDLE_VALUE, "CreateFileW " + full);
  DWORD written = 0;
  const bool done =
      WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) != 0;
  CloseHandle(handle);
  require(done && written == content.size(), "WriteFile " + full);
  return full;
}

// A folder that already exists is accepted, so calling this twice is harmless.
std::string TempTree::dir(const std::string& relative) {
  const std::string full = path(relative);
  make_parents(full);
  require(CreateDirectoryW(core::long_path(full).c_str(), nullptr) != 0 ||
              GetLastError() == ERROR_ALREADY_EXISTS,
          "CreateDirectoryW " + full);
  return full;
}

// A target with no ':' is read as relative to the root. It is resolved only to choose the
// directory flag, while the link stores the target text as given. The call's answer is ignored and
// the path is returned either way.
std::string TempTree::symlink(const std::string& target, const std::string& relative) {
  // Wine 8 answers TRUE and makes nothing; callers check exists() and skip when it is missing.
  const std::string full = path(relative);
  make_parents(full);
  std::string native_target = target;
  for (char& c : native_target) {
    c = c == '/' ? '\\' : c;
  }
  const std::wstring resolved = core::long_path(native_target.find(':') == std::string::npos
                                                    ? core::join_path(root_, native_target)
                                                    : native_target);
  const DWORD attributes = GetFileAttributesW(resolved.c_str());
  const DWORD flags =
      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
      (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
           ? SYMBOLIC_LINK_FLAG_DIRECTORY
           : 0);
  (void)CreateSymbolicLinkW(core::long_path(full).c_str(), core::widen(native_target).c_str(),
                            flags);
  return full;
}

// Backup semantics lets the handle open folders, and the reparse-point flag makes it stamp a link
// itself. A null creation time leaves that time unchanged.
void TempTree::set_times(const std::string& relative, std::int64_t mtime, std::int64_t atime) {
  const std::string full = path(relative);
  HANDLE handle =
      CreateFileW(core::long_path(full).c_str(), FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  require(handle != INVALID_HANDLE_VALUE, "CreateFileW " + full);
  const FILETIME written = file_time(mtime);
  const FILETIME accessed = file_time(atime);
  const bool done = SetFileTime(handle, nullptr, &accessed, &written) != 0;
  CloseHandle(handle);
  require(done, "SetFileTime " + full);
}

bool TempTree::exists(const std::string& relative) const {
  return GetFileAttributesW(core::long_path(path(relative)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The loop reads until ReadFile reports zero bytes, which marks the end of the file.
std::string TempTree::read(const std::string& relative) const {
  const std::string full = path(relative);
  HANDLE handle = CreateFileW(core::long_path(full).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  require(handle != INVALID_HANDLE_VALUE, "CreateFileW " + full);
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    content.append(buffer, got);
  }
  CloseHandle(handle);
  return content;
}

// Lays out the places in the Windows layout under `home`. Temp keeps its trailing backslash, the
// system is marked unavailable, and the clock always returns the fixed `now`.
core::Env env_for_home(const std::string& home, std::chrono::system_clock::time_point now) {
  core::Env env;
  env.places.home = home;
  env.places.downloads = core::join_path(home, "Downloads");
  env.places.data_home = core::join_path(home, "AppData\\Roaming");
  env.places.cache_home = core::join_path(home, "AppData\\Local");
  env.places.temp = core::join_path(home, "AppData\\Local\\Temp\\");
  env.places.system_temp = core::join_path(home, "Windows\\Temp");
  env.system = core::unavailable_system("program not found");
  env.now = [now] { return now; };
  return env;
}

} // namespace cindral::test
