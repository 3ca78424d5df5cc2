// clean_app_cache: each listed folder emptied for good and kept; freed space is what the removal
// engine saw leave the file system as it removed each entry, so what the program wrote meanwhile
// neither adds nor hides anything. A folder "goes" when it was emptied whole.
#include "commands.hpp"
#include "core/excluded_folders.hpp"
#include "core/remove_tree.hpp"
#include "protected_targets.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>

namespace cindral::cmd {
namespace {

// The error line of a folder that may not be emptied, or nothing. An excluded folder inside it is
// no reason: emptying leaves that one in place.
std::optional<std::string> refusal(const std::string& folder, const ProtectedTargets& guarded,
                                   const Env& env) {
  if (auto line = guarded.refused(folder, false)) {
    return line;
  }
  if (auto why = core::refusal_unreported(env, core::Reported::cache_folder, folder)) {
    return folder + ": " + *why;
  }
  return std::nullopt;
}

// Empties the folder but for the excluded folders inside it, which stay with all they hold.
core::RemovalReport empty_folder(const std::string& folder, const core::ExcludedFolders& excluded) {
  core::RemoveOptions options{.remove_start = false, .make_writable = true};
  auto kept = excluded.for_walk(folder);
  if (!kept.empty()) {
    options.may_remove = [kept = std::move(kept)](const core::RemovalCandidate& entry) {
      return !kept.covers(entry.path);
    };
  }
  return core::remove_tree(folder, options);
}

// What became of one folder asked; its failures' lines go to `result` as they were met.
core::Outcome clean_one(const std::string& folder, const ProtectedTargets& guarded, const Env& env,
                        core::DeleteResult& result) {
  using core::OutcomeKind;
  if (folder.empty()) {
    return {folder, OutcomeKind::missing, ""};
  }
  if (auto line = refusal(folder, guarded, env)) {
    result.errors.push_back(*line);
    return {folder, OutcomeKind::refused, std::move(*line)};
  }
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) {
    return {folder, OutcomeKind::missing, core::os_error_text(folder, ENOENT)};
  }
  // A link given as the folder is refused, never emptied; read-only folders are opened up.
  const auto report = empty_folder(folder, *env.excluded);
  for (const auto& failure : report.failures) {
    result.errors.push_back(failure.message());
  }
  result.freed_space += report.freed_bytes;
  if (report.start_error == 0) {
    ++result.deleted_count; // emptied, though maybe not wholly
  }
  if (report.failures.empty() && report.start_error == 0) {
    return {folder, OutcomeKind::gone, ""};
  }
  return {folder, OutcomeKind::failed,
          report.failures.empty() ? core::os_error_text(folder, report.start_error)
                                  : report.failures.front().message()};
}

} // namespace

Result<core::DeleteResult> clean_app_cache(const CleanAppCacheArgs& args, const Env& env) {
  const ProtectedTargets guarded(env.places, env.excluded);
  core::DeleteResult result;
  for (const auto& folder : args.paths) {
    result.outcomes.push_back(clean_one(folder, guarded, env, result));
  }
  return result;
}

} // namespace cindral::cmd
