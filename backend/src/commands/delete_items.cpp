// delete_items: each chosen item to the trash or removed for good, counted with the caller's size.
#include "commands.hpp"
#include "core/remove_tree.hpp"
#include "platform/platform.hpp"
#include "protected_targets.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>

namespace cindral::cmd {
namespace {

// The errno of looking at `path` itself, never following a link; 0 when it can be looked at.
int look_error(const std::string& path) {
  std::error_code error;
  [[maybe_unused]] const auto status = std::filesystem::symlink_status(path, error);
  return error ? error.value() : 0;
}

// The error line of an item that may not be removed, or nothing.
std::optional<std::string> refusal(const core::DeleteItem& item, const ProtectedTargets& guarded,
                                   const Env& env) {
  if (auto line = guarded.refused(item.path, true)) {
    return line;
  }
  if (auto why = core::refusal_unreported(env, core::Reported::removable_item, item.path)) {
    return item.path + ": " + *why;
  }
  return std::nullopt;
}

// A permanent item that does not exist fails the whole command. That is decided before anything
// is removed, so a failing command has touched nothing.
std::optional<core::Error> missing_item(const DeleteItemsArgs& args,
                                        const ProtectedTargets& guarded, const Env& env) {
  for (const auto& item : args.items) {
    if (!item.move_to_trash && !refusal(item, guarded, env) && look_error(item.path) == ENOENT) {
      return core::fail(core::os_error_reason(ENOENT));
    }
  }
  return std::nullopt;
}

// Why the item could not be removed for good, or nothing when it went. A link goes as a link.
std::optional<std::string> remove_for_good(const std::string& path) {
  if (const int error = look_error(path); error != 0) {
    return core::os_error_reason(error); // gone since the check, or cannot be looked at
  }
  const auto report = core::remove_tree(path);
  if (report.start_removed && report.failures.empty()) {
    return std::nullopt;
  }
  return core::os_error_reason(report.first_error);
}

std::optional<std::string> remove_item(const core::DeleteItem& item, const Env& env) {
  if (!item.move_to_trash) {
    return remove_for_good(item.path);
  }
  auto moved = platform::move_to_trash(item.path, env.places);
  if (!moved) {
    return moved.error().text;
  }
  return std::nullopt;
}

} // namespace

Result<core::DeleteResult> delete_items(const DeleteItemsArgs& args, const Env& env) {
  const ProtectedTargets guarded(env.places, env.excluded);
  if (auto missing = missing_item(args, guarded, env)) {
    return *missing;
  }
  core::DeleteResult result;
  for (const auto& item : args.items) {
    if (auto line = refusal(item, guarded, env)) {
      result.errors.push_back(std::move(*line));
      continue;
    }
    if (auto failure = remove_item(item, env)) {
      result.errors.push_back(item.path + ": " + *failure);
      continue;
    }
    ++result.deleted_count;
    result.freed_space += item.size;
  }
  return result;
}

} // namespace cindral::cmd
