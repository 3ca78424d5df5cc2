// trash_verified_duplicates: extra copies of verified groups to the trash, never the last copy.
// The page only chooses among the copies of the kept result; a group whose every copy is chosen
// is refused whole, and right before each move a copy that is not being removed must still hold
// the same bytes. The move itself is delete_items', so the same protected folders, the same
// window record and the same trash code apply; the result changes only for copies that went.
#include "commands.hpp"
#include "core/os_error.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace cindral::cmd {
namespace {

std::string group_name(const KeptGroup& group) {
  return "duplicate group " + std::to_string(group.id);
}

// The chosen paths of each group, by the group's position; a path that is no copy of the result
// is refused here and never looked at again.
std::map<std::size_t, std::set<std::string>> chosen_by_group(const KeptDuplicates& kept,
                                                             const std::vector<std::string>& paths,
                                                             std::vector<std::string>& errors) {
  std::unordered_map<std::string_view, std::size_t> group_of;
  for (std::size_t g = 0; g < kept.groups.size(); ++g) {
    for (const auto& copy : kept.groups[g].group.copies) {
      group_of.emplace(copy.path, g);
    }
  }
  std::map<std::size_t, std::set<std::string>> chosen;
  for (const auto& path : paths) {
    const auto found = group_of.find(path);
    if (found == group_of.end()) {
      errors.push_back(path + ": refused: not a copy in the verified duplicates; only those can "
                              "be moved to the trash from here");
      continue;
    }
    chosen[found->second].insert(path);
  }
  return chosen;
}

// Why the copy's name no longer stands for the file that was verified (same device and inode,
// still a regular file), or nothing when it does, right before the move.
std::optional<std::string> copy_changed(const core::VerifiedCopy& copy) {
  const auto look = core::path_metadata(copy.path, false);
  if (!look) {
    const int error = errno; // left by the failed look
    return error == ENOENT ? "it is gone" : core::os_error_reason(error);
  }
  if (look->kind != core::EntryKind::File || look->device != copy.device ||
      look->inode != copy.inode) {
    return "it is no longer the file that was verified";
  }
  return std::nullopt;
}

// Why no kept copy vouches for `copy` (each one's reason), or nothing when one of them, tried
// in turn, is still a file of the group's size with exactly its bytes.
std::optional<std::string> no_identical_kept(const std::vector<core::VerifiedCopy>& kept_copies,
                                             const core::VerifiedCopy& copy, std::uint64_t size) {
  std::string reasons;
  for (const auto& kept : kept_copies) {
    auto same = core::confirm_identical(kept.path, copy.path, size);
    if (same) {
      return std::nullopt;
    }
    reasons.append(reasons.empty() ? "" : "; ").append(same.error().text);
  }
  return reasons;
}

// Moves one copy, after the last checks; the reason it stays, or nothing when it went. Its bytes
// count as moved to the trash, measured by delete_items right before the move: nothing is freed.
std::optional<std::string> trash_copy(const KeptGroup& group,
                                      const std::vector<core::VerifiedCopy>& kept_copies,
                                      const core::VerifiedCopy& copy, const Env& env,
                                      core::DeleteResult& result) {
  // Asked first, so that a copy the page was never shown costs no comparison; delete_items asks
  // again before it moves anything.
  if (auto refused = core::refusal_unreported(env, core::Reported::removable_item, copy.path)) {
    return copy.path + ": " + *refused;
  }
  if (auto reasons = no_identical_kept(kept_copies, copy, group.group.size)) {
    return copy.path + ": kept: no other copy of " + group_name(group) +
           " is still identical to it (" + *reasons + ")";
  }
  if (auto changed = copy_changed(copy)) {
    return copy.path + ": kept: " + *changed;
  }
  auto moved = delete_items({{core::DeleteItem{copy.path, group.group.size, true}}}, env);
  if (!moved) {
    return copy.path + ": " + moved.error().text;
  }
  if (!moved.value().errors.empty()) {
    return moved.value().errors.front();
  }
  ++result.deleted_count;
  result.moved_to_trash += moved.value().moved_to_trash;
  return std::nullopt;
}

void trash_group_copies(KeptGroup& group, const std::set<std::string>& chosen, const Env& env,
                        core::DeleteResult& result) {
  auto& copies = group.group.copies;
  if (chosen.size() >= copies.size()) {
    for (const auto& path : chosen) {
      result.errors.push_back(path + ": refused: every copy of " + group_name(group) +
                              " was chosen; at least one copy must be kept");
    }
    return;
  }
  std::vector<core::VerifiedCopy> kept_copies;
  std::vector<core::VerifiedCopy> going;
  for (const auto& copy : copies) {
    (chosen.count(copy.path) != 0 ? going : kept_copies).push_back(copy);
  }
  for (const auto& copy : going) {
    if (auto failure = trash_copy(group, kept_copies, copy, env, result)) {
      result.errors.push_back(std::move(*failure));
      continue;
    }
    std::erase_if(copies, [&](const core::VerifiedCopy& c) { return c.path == copy.path; });
  }
}

} // namespace

core::DeleteResult trash_kept_duplicates(KeptDuplicates& kept,
                                         const std::vector<std::string>& paths, const Env& env) {
  core::DeleteResult result;
  for (const auto& [index, chosen] : chosen_by_group(kept, paths, result.errors)) {
    trash_group_copies(kept.groups[index], chosen, env, result);
  }
  // A group down to one copy is no longer a duplicate; its last copy can never be chosen again.
  std::erase_if(kept.groups, [](const KeptGroup& group) { return group.group.copies.size() < 2; });
  return result;
}

Result<core::DeleteResult> trash_verified_duplicates(const TrashVerifiedDuplicatesArgs& args,
                                                     const DuplicatesJob& job, const Env& env) {
  auto access = job.result();
  if (!access) {
    return access.error();
  }
  return trash_kept_duplicates(access.value().kept(), args.paths, env);
}

} // namespace cindral::cmd
