// The settings this process works with. Every command's environment asks for them, so the file is
// parsed and the excluded folders resolved only when the file changed (a new name, size or time)
// or this process saved; the list handed out is immutable and shared, and a save replaces it
// under the lock, so a command or a long job that holds the old list keeps using it unchanged.
#include "core/settings.hpp"
#include "core/walk.hpp"
#include "platform/settings_file.hpp"

#include <mutex>
#include <optional>
#include <tuple>

namespace cindral::platform {
namespace {

// What tells one state of the file from another without reading it.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t seconds = 0, nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::string& path) {
  const auto meta = core::path_metadata(path, true);
  if (!meta) {
    return {};
  }
  return {
      true,       meta->device,           meta->inode,
      meta->size, meta->modified.seconds, static_cast<std::int64_t>(meta->modified.nanoseconds)};
}

struct Cache {
  std::mutex mutex;
  std::optional<std::tuple<std::string, FileStamp>> key;
  CurrentSettings current;
  std::string notice;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

CurrentSettings current_of(core::Settings settings) {
  auto excluded = std::make_shared<const core::ExcludedFolders>(settings.excluded_folders);
  return {std::move(settings), std::move(excluded)};
}

} // namespace

CurrentSettings current_settings(const std::string& path) {
  Cache& c = cache();
  const std::lock_guard lock(c.mutex);
  const auto before = stamp_of(path);
  if (c.key && std::get<0>(*c.key) == path && std::get<1>(*c.key) == before) {
    return c.current;
  }
  auto read = read_settings_file(path);
  if (!read.notice.empty()) {
    c.notice = std::move(read.notice);
  }
  c.current = current_of(std::move(read.settings));
  c.key.emplace(path, stamp_of(path)); // a damaged file was set aside meanwhile
  return c.current;
}

core::Result<CurrentSettings> save_settings(const std::string& path,
                                            const core::Settings& settings) {
  auto normal = core::normalised(settings);
  if (!normal) {
    return normal.error();
  }
  Cache& c = cache();
  const std::lock_guard lock(c.mutex);
  if (auto written = write_settings_file(path, normal.value()); !written) {
    return written.error();
  }
  c.current = current_of(std::move(normal).value());
  c.key.emplace(path, stamp_of(path));
  return c.current;
}

std::string take_settings_notice() {
  Cache& c = cache();
  const std::lock_guard lock(c.mutex);
  return std::exchange(c.notice, std::string());
}

} // namespace cindral::platform
