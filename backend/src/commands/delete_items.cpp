// delete_items: each chosen item to the trash or removed for good, with what became of each. The
// bytes are the backend's own: what a removal freed as the engine saw it go, what a move took to
// the trash as measured right before it; never the size the caller sent.
#include "commands.hpp"
#include "core/remove_tree.hpp"
#include "core/walk.hpp"
#include "platform/platform.hpp"
#include "protected_targets.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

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

using InodeSet = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// The allocated bytes of one entry, once however many of its names the call meets.
std::uint64_t allocated_once(const core::WalkEntry& entry, InodeSet& seen) {
  if (entry.kind != core::EntryKind::Directory && entry.links > 1 &&
      !seen.emplace(entry.device, entry.inode).second) {
    return 0;
  }
  return entry.allocated;
}

// The item's allocated bytes as du counts them: a folder with everything below it on its own
// file system, its own blocks included; a link as a link.
std::uint64_t allocated_bytes_of(const std::string& path, InodeSet& seen) {
  const auto top = core::path_metadata(path, false);
  if (!top) {
    return 0;
  }
  if (top->kind != core::EntryKind::Directory) {
    return allocated_once(*top, seen);
  }
  std::uint64_t bytes = 0;
  core::walk(path, {.include_start = true, .metadata_for_all = true},
             [&](const core::WalkEntry& entry) {
               bytes += allocated_once(entry, seen);
               return core::WalkControl::Continue;
             });
  return bytes;
}

using core::OutcomeKind;

// What became of an item that was tried, and the reason when it stayed.
struct Tried {
  OutcomeKind kind = OutcomeKind::gone;
  std::string reason;
};

// A path that cannot be looked at was not there when the call came, or could not be reached.
Tried unreachable(int error) {
  return {error == ENOENT ? OutcomeKind::missing : OutcomeKind::failed,
          core::os_error_reason(error)};
}

// Removes the item for good. A link goes as a link. What did go frees its bytes whatever became
// of the rest.
Tried remove_for_good(const std::string& path, core::DeleteResult& result) {
  if (const int error = look_error(path); error != 0) {
    return unreachable(error); // gone since the check, or cannot be looked at
  }
  const auto report = core::remove_tree(path);
  result.freed_space += report.freed_bytes;
  if (report.start_removed && report.failures.empty()) {
    return {};
  }
  return {OutcomeKind::failed, core::os_error_reason(report.first_error)};
}

// The item's bytes count as moved only once it is in the trash. A move that failed on a path that
// is not there found nothing to take.
Tried trash_item(const std::string& path, const Env& env, InodeSet& seen,
                 core::DeleteResult& result) {
  InodeSet seen_here = seen;
  const std::uint64_t bytes = allocated_bytes_of(path, seen_here);
  auto moved = platform::move_to_trash(path, env.places);
  if (!moved) {
    const bool missing = look_error(path) == ENOENT;
    return {missing ? OutcomeKind::missing : OutcomeKind::failed, moved.error().text};
  }
  seen = std::move(seen_here);
  result.moved_to_trash += bytes;
  return {};
}

core::Outcome delete_one(const core::DeleteItem& item, const ProtectedTargets& guarded,
                         const Env& env, InodeSet& moved_files, core::DeleteResult& result) {
  if (auto line = refusal(item, guarded, env)) {
    return {item.path, OutcomeKind::refused, std::move(*line)};
  }
  auto tried = item.move_to_trash ? trash_item(item.path, env, moved_files, result)
                                  : remove_for_good(item.path, result);
  if (tried.kind == OutcomeKind::gone) {
    return {item.path, OutcomeKind::gone, ""};
  }
  return {item.path, tried.kind, item.path + ": " + tried.reason};
}

} // namespace

Result<core::DeleteResult> delete_items(const DeleteItemsArgs& args, const Env& env) {
  const ProtectedTargets guarded(env.places, env.excluded);
  if (auto missing = missing_item(args, guarded, env)) {
    return *missing;
  }
  core::DeleteResult result;
  InodeSet moved_files; // a file moved under two names counts once
  for (const auto& item : args.items) {
    auto outcome = delete_one(item, guarded, env, moved_files, result);
    if (outcome.kind == OutcomeKind::gone) {
      ++result.deleted_count;
    } else {
      result.errors.push_back(outcome.message);
    }
    result.outcomes.push_back(std::move(outcome));
  }
  return result;
}

} // namespace cindral::cmd
