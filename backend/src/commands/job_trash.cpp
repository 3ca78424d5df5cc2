// Moving items of a long job's result to the trash: an entry of the explore index
// (trash_explore_item) and extra copies of verified duplicate groups (trash_verified_duplicates).
// One body serves both. Only what the result holds is taken, each path once however often it was
// named; the move itself is delete_items', so the same protected folders, the same window record
// and the same trash code apply; and the result forgets an item only once it went.
#include "commands.hpp"
#include "commands/reported_items.hpp"
#include "core/os_error.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace cindral::cmd {
namespace {

using core::Outcome;
using core::OutcomeKind;

// What the result says of one path the page chose: the item to move and how the result forgets
// it once it went, or why it stays.
struct Vetted {
  core::DeleteItem item;
  std::function<void()> went;
  std::optional<Outcome> stays;
};

Vetted held_back(const std::string& path, OutcomeKind kind, std::string message) {
  return {{}, {}, Outcome{path, kind, std::move(message)}};
}

using Vet = std::function<Vetted(const std::string& path)>;

Outcome trash_one(const std::string& path, const Env& env, const Vet& vet,
                  core::DeleteResult& result) {
  auto vetted = vet(path);
  if (vetted.stays) {
    result.errors.push_back(vetted.stays->message);
    return *vetted.stays;
  }
  auto moved = delete_items({{vetted.item}}, env);
  Outcome outcome{path, OutcomeKind::failed, ""};
  if (!moved) {
    outcome.message = path + ": " + moved.error().text;
  } else {
    outcome.kind = moved.value().outcomes.front().kind;
    outcome.message = moved.value().outcomes.front().message;
    result.moved_to_trash += moved.value().moved_to_trash; // measured right before the move
  }
  if (outcome.kind != OutcomeKind::gone) {
    result.errors.push_back(outcome.message);
    return outcome;
  }
  ++result.deleted_count;
  vetted.went();
  return outcome;
}

// One outcome per path asked, in order; a path named again gets its first outcome.
core::DeleteResult trash_chosen(const std::vector<std::string>& paths, const Env& env,
                                const Vet& vet) {
  core::DeleteResult result;
  std::map<std::string, Outcome, std::less<>> done;
  for (const auto& path : paths) {
    auto [at, first] = done.try_emplace(path);
    if (first) {
      at->second = trash_one(path, env, vet, result);
    }
    result.outcomes.push_back(at->second);
  }
  return result;
}

// The verified duplicates.

std::string group_name(const KeptGroup& group) {
  return "duplicate group " + std::to_string(group.id);
}

// The page's choice among the kept groups, read before anything moves.
struct ChosenCopies {
  std::unordered_map<std::string, std::size_t> group_of; // every copy's path: its group's place
  std::map<std::size_t, std::vector<core::VerifiedCopy>> staying; // per group: copies not chosen
};

ChosenCopies chosen_copies(const KeptDuplicates& kept, const std::vector<std::string>& paths) {
  ChosenCopies chosen;
  for (std::size_t g = 0; g < kept.groups.size(); ++g) {
    for (const auto& copy : kept.groups[g].group.copies) {
      chosen.group_of.emplace(copy.path, g);
    }
  }
  const std::set<std::string, std::less<>> asked(paths.begin(), paths.end());
  for (const auto& [path, g] : chosen.group_of) {
    if (asked.count(path) != 0 && chosen.staying.count(g) == 0) {
      auto& staying = chosen.staying[g];
      for (const auto& copy : kept.groups[g].group.copies) {
        if (asked.count(copy.path) == 0) {
          staying.push_back(copy);
        }
      }
    }
  }
  return chosen;
}

// Why the copy's name no longer stands for the file that was verified (same device and inode,
// still a regular file), or nothing when it does, right before the move.
std::optional<Outcome> copy_changed(const std::string& path, const core::VerifiedCopy& copy) {
  const auto look = core::path_metadata(copy.path, false);
  if (!look) {
    const int error = errno; // left by the failed look
    if (error == ENOENT) {
      return Outcome{path, OutcomeKind::missing, path + ": kept: it is gone"};
    }
    return Outcome{path, OutcomeKind::refused, path + ": kept: " + core::os_error_reason(error)};
  }
  if (look->kind != core::EntryKind::File || look->device != copy.device ||
      look->inode != copy.inode) {
    return Outcome{path, OutcomeKind::refused,
                   path + ": kept: it is no longer the file that was verified"};
  }
  return std::nullopt;
}

// Why no staying copy vouches for `copy` (each one's reason), or nothing when one of them, tried
// in turn, is still a file of the group's size with exactly its bytes.
std::optional<std::string> no_identical(const std::vector<core::VerifiedCopy>& staying,
                                        const core::VerifiedCopy& copy, std::uint64_t size) {
  std::string reasons;
  for (const auto& kept : staying) {
    auto same = core::confirm_identical(kept.path, copy.path, size);
    if (same) {
      return std::nullopt;
    }
    reasons.append(reasons.empty() ? "" : "; ").append(same.error().text);
  }
  return reasons;
}

// A group whose every copy was chosen is refused whole; a copy stays unless the page was shown
// it, another copy that stays still holds its bytes, and its name still stands for it. Its bytes
// count as moved to the trash, as delete_items measured them: nothing is freed.
Vetted vet_copy(KeptDuplicates& kept, const ChosenCopies& chosen, const std::string& path,
                const Env& env) {
  const auto found = chosen.group_of.find(path);
  if (found == chosen.group_of.end()) {
    return held_back(path, OutcomeKind::refused,
                     path + ": refused: not a copy in the verified duplicates; only those can be "
                            "moved to the trash from here");
  }
  auto& group = kept.groups[found->second];
  const auto& others = chosen.staying.at(found->second);
  if (others.empty()) {
    return held_back(path, OutcomeKind::refused,
                     path + ": refused: every copy of " + group_name(group) +
                         " was chosen; at least one copy must be kept");
  }
  // Asked first, so that a copy the page was never shown costs no comparison; delete_items asks
  // again before it moves anything.
  if (auto refused = core::refusal_unreported(env, core::Reported::removable_item, path)) {
    return held_back(path, OutcomeKind::refused, path + ": " + *refused);
  }
  auto& copies = group.group.copies;
  const auto copy = *std::find_if(copies.begin(), copies.end(),
                                  [&](const core::VerifiedCopy& c) { return c.path == path; });
  if (!core::path_metadata(path, false) && errno == ENOENT) {
    return held_back(path, OutcomeKind::missing, path + ": kept: it is gone");
  }
  if (auto reasons = no_identical(others, copy, group.group.size)) {
    return held_back(path, OutcomeKind::refused,
                     path + ": kept: no other copy of " + group_name(group) +
                         " is still identical to it (" + *reasons + ")");
  }
  if (auto changed = copy_changed(path, copy)) {
    return {{}, {}, std::move(changed)};
  }
  return {{copy.path, group.group.size, true},
          [&copies, path] {
            std::erase_if(copies, [&](const core::VerifiedCopy& c) { return c.path == path; });
          },
          std::nullopt};
}

} // namespace

core::DeleteResult trash_kept_duplicates(KeptDuplicates& kept,
                                         const std::vector<std::string>& paths, const Env& env) {
  const auto chosen = chosen_copies(kept, paths);
  auto result = trash_chosen(
      paths, env, [&](const std::string& path) { return vet_copy(kept, chosen, path, env); });
  // A group down to one copy is no longer a duplicate; its last copy can never be chosen again.
  std::erase_if(kept.groups, [](const KeptGroup& group) { return group.group.copies.size() < 2; });
  return result;
}

Result<core::DeleteResult> trash_verified_duplicates(const TrashVerifiedDuplicatesArgs& args,
                                                     const DuplicatesJob& job, const Env& env) {
  auto held = job.result();
  if (!held) {
    return held.error();
  }
  return trash_kept_duplicates(held.value().kept(), args.paths, env);
}

// The explore index: an entry and all it holds, never the explored folder itself. The answer is
// the totals the index lost, or, when the entry stays, the one reason why.
Result<core::ExploreTrashResult> trash_index_item(core::ExploreIndex& index,
                                                  const std::string& path, const Env& env) {
  if (index.from_file()) {
    return core::fail(std::string(kReadFromFile));
  }
  const auto root = index.root();
  const auto size_before = index.entry(root).size;
  const auto disk_before = index.entry(root).disk;
  core::ExploreTrashResult out;
  auto moved = trash_chosen({path}, env, [&](const std::string& asked) -> Vetted {
    const auto found = index.find(asked);
    if (!found) {
      return held_back(asked, OutcomeKind::refused, asked + " is not in the explore index");
    }
    if (*found == root) {
      return held_back(asked, OutcomeKind::refused,
                       asked + " is the explored folder itself; only what it holds can be moved "
                               "to the trash from here");
    }
    out.path = index.path(*found);
    return {{out.path, index.entry(*found).size, true},
            [&index, id = *found] { index.remove(id); },
            std::nullopt};
  });
  if (moved.outcomes.front().kind != OutcomeKind::gone) {
    return core::fail(moved.errors.front());
  }
  // What the totals lost: a further hard link inside the item was never counted in them.
  out.moved_to_trash = size_before - index.entry(root).size;
  out.moved_to_trash_disk = disk_before - index.entry(root).disk;
  out.size = index.entry(root).size;
  out.disk_size = index.entry(root).disk;
  out.outcomes = std::move(moved.outcomes);
  return out;
}

Result<core::ExploreTrashResult> trash_explore_item(const TrashExploreItemArgs& args,
                                                    const ExploreJob& job, const Env& env) {
  auto held = job.result();
  if (!held) {
    return held.error();
  }
  return trash_index_item(held.value().kept(), args.path, env);
}

} // namespace cindral::cmd
