// Windows: the fixed scripts' output read into the system's records.
#include "platform/windows/script_system.hpp"

#include "platform/windows/script_reader.hpp"
#include "platform/windows/scripts.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace cindral::platform {
namespace {

std::optional<core::LocalDrive> drive_from(const Json& element) {
  const auto size = member_whole(element, "Size");
  if (!size || *size == 0) {
    return std::nullopt;
  }
  return core::LocalDrive{member_text(element, "DeviceID"),
                          member_text(element, "VolumeName"),
                          member_text(element, "FileSystem"),
                          *size,
                          member_whole(element, "FreeSpace").value_or(0),
                          0};
}

std::optional<core::InstalledProgram> program_from(const Json& element) {
  const std::string* name = member_string(element, "DisplayName");
  const auto kib = member_whole(element, "EstimatedSize");
  if (name == nullptr || !kib || *kib == 0) {
    return std::nullopt;
  }
  return core::InstalledProgram{*name,
                                *kib,
                                member_text(element, "InstallDate"),
                                member_text(element, "Publisher"),
                                member_text(element, "InstallLocation"),
                                member_text(element, "UninstallString"),
                                member_text(element, "QuietUninstallString"),
                                {}};
}

// The elements of the script's list that `read` makes a record of, in order.
template <class Record, class Reader>
core::Result<std::vector<Record>> read_list(const ScriptRunner& run, std::string_view script,
                                            Reader read) {
  auto output = run(script);
  if (!output) {
    return output.error();
  }
  auto value = read_script_json(output.value());
  if (!value) {
    return value.error();
  }
  std::vector<Record> records;
  for (const Json* element : as_list(value.value())) {
    if (auto record = read(*element)) {
      records.push_back(std::move(*record));
    }
  }
  return records;
}

core::Result<core::TrashSummary> read_trash_summary(const ScriptRunner& run) {
  auto output = run(scripts::kRecycleBinSize);
  if (!output) {
    return output.error();
  }
  auto value = read_script_json(output.value());
  const Json summary = value ? std::move(value).value() : Json(nullptr);
  return core::TrashSummary{member_whole(summary, "Count").value_or(0),
                            member_whole(summary, "Size").value_or(0)};
}

core::Status empty_recycle_bin(const ScriptRunner& run) {
  auto output = run(scripts::kEmptyRecycleBin);
  if (!output) {
    return output.error();
  }
  return core::Unit{};
}

} // namespace

core::SystemAccess script_system(ScriptRunner run) {
  core::SystemAccess access;
  access.local_drives = [run] {
    return read_list<core::LocalDrive>(run, scripts::kDrives, drive_from);
  };
  access.trash_summary = [run] { return read_trash_summary(run); };
  access.empty_trash = [run] { return empty_recycle_bin(run); };
  access.installed_programs = [run] {
    return read_list<core::InstalledProgram>(run, scripts::kInstalledApps, program_from);
  };
  return access;
}

} // namespace cindral::platform
