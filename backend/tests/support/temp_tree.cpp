// Fixture trees on the real file system.
#include "support/temp_tree.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cindral::test {

TempTree::TempTree() {
  // mkdtemp overwrites the trailing XXXXXX of the buffer in place, so after success `pattern`
  // holds the name of the folder it created; the template must end in exactly those six
  // characters.
  std::string pattern = (fs::temp_directory_path() / "cindral-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  root_ = pattern;
}

TempTree::~TempTree() {
  // Every step here takes an error_code instead of throwing, so a failed cleanup never lets an
  // exception leave the destructor.
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable so removal succeeds.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Links are skipped so that permissions on a target outside the tree, such as a link to "/",
    // are never changed.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  // Runs after the walk above, because entries in a folder that lacks owner write or execute
  // permission cannot be removed.
  fs::remove_all(root_, ignored);
}

std::string TempTree::path(const std::string& relative) const {
  // An empty relative gives the root itself, with no trailing slash; "a/b" gives root + "/a/b".
  return relative.empty() ? root_ : root_ + "/" + relative;
}

std::string TempTree::file(const std::string& relative, std::uint64_t size) {
  const std::string full = path(relative);
  fs::create_directories(fs::path(full).parent_path());
  // Creating the stream makes or empties the file; truncate then extends it to `size` without
  // writing any bytes.
  std::ofstream(full, std::ios::binary).close();
  if (size > 0) {
    if (truncate(full.c_str(), static_cast<off_t>(size)) != 0) {
      throw std::runtime_error("truncate failed: " + full);
    }
  }
  return full;
}

std::string TempTree::text_file(const std::string& relative, const std::string& content) {
  const std::string full = path(relative);
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full;
}

std::string TempTree::dir(const std::string& relative) {
  const std::string full = path(relative);
  fs::create_directories(full);
  return full;
}

std::string TempTree::symlink(const std::string& target, const std::string& relative) {
  const std::string full = path(relative);
  fs::create_directories(fs::path(full).parent_path());
  if (::symlink(target.c_str(), full.c_str()) != 0) {
    throw std::runtime_error("symlink failed: " + full);
  }
  return full;
}

void TempTree::set_times(const std::string& relative, std::int64_t mtime, std::int64_t atime) {
  // utimensat reads access time first and modification time second, the reverse of the parameter
  // order; AT_SYMLINK_NOFOLLOW dates a link itself rather than its target.
  timespec times[2] = {{static_cast<time_t>(atime), 0}, {static_cast<time_t>(mtime), 0}};
  if (utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat failed: " + relative);
  }
}

bool TempTree::exists(const std::string& relative) const {
  struct stat st {};
  return lstat(path(relative).c_str(), &st) == 0;
}

std::string TempTree::read(const std::string& relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

core::Env env_for_home(const std::string& home, std::chrono::system_clock::time_point now) {
  core::Env env;
  env.places.home = home;
  env.places.downloads = home + "/Downloads";
  env.places.config_home = home + "/.config";
  env.places.data_home = home + "/.local/share";
  env.places.cache_home = home + "/.cache";
  env.places.trash_home = home + "/.local/share/Trash";
  // Unlike the other places, temp keeps a trailing slash.
  env.places.temp = home + "/tmp/";
  env.places.system_temp = home + "/var-tmp";
  env.system = core::unavailable_system("program not found");
  // The instant is captured by value, so every read of the clock returns the same time and ages
  // computed during a test do not drift.
  env.now = [now] { return now; };
  return env;
}

} // namespace cindral::test
