// get_temp_info, preview_clean_temp and clean_temp_files: the user's, the system's and the
// process's temp folders, measured, and cleaned of what the user owns and nothing has touched
// for a day.
//
// An entry's age is the newest of its modification and status-change times, which a program
// cannot set back by accident; a file's last read counts too. A folder is judged by everything
// in it: the removal engine asks about each entry as it meets it, before touching it, and a
// folder goes only once all it held went, so a file written inside an old folder keeps the
// folder. The preview is the same cleaning run dry; the cleaning then removes only what the
// preview found, each entry judged again as it goes.
#include "commands/temp_files.hpp"

#include "commands.hpp"
#include "core/excluded_folders.hpp"
#include "core/path_text.hpp"
#include "core/remove_tree.hpp"
#include "core/walk.hpp"
#include "platform/platform.hpp"
#include "reported_items.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <set>
#include <string_view>
#include <utility>

namespace cindral::cmd {
namespace {

// The preview shows this many of its largest entries; the rest are counted.
constexpr std::size_t kShownPlanItems = 200;
// Programs keep state here that is not a cache: the document portal, Bluetooth transfers,
// input-method state, wallpapers, settings, offline mail, IDE local history.
constexpr std::array<std::string_view, 7> kKeptInUserCache = {
    "doc", "obexd", "ibus", "wallpaper", "gnome-control-center", "evolution", "JetBrains"};

bool is_kept_name(const TempFolderToClean& folder, std::string_view name) {
  return folder.user_cache && std::find(kKeptInUserCache.begin(), kKeptInUserCache.end(), name) !=
                                  kKeptInUserCache.end();
}

std::uint64_t path_hash(std::string_view path) {
  return std::hash<std::string_view>{}(path);
}

// One cleaning run, or its preview: the cutoff, the exclusions (the system's and the user's
// excluded folders), the folders found to stay whole so far and, for a cleaning, the plan it
// keeps to.
class Cleaner {
public:
  // Without a plan the run is a preview: nothing is removed.
  Cleaner(const std::vector<platform::TempExclusion>& exclusions,
          const core::ExcludedFolders& excluded, std::int64_t cutoff, const TempPlan* plan)
      : exclusions_(exclusions), excluded_(excluded), cutoff_(cutoff), plan_(plan) {}

  void clean_folder(const TempFolderToClean& folder);
  core::DeleteResult take_result() { return std::move(result_); }
  // What the preview found would go: every entry, and the topmost ones.
  std::vector<PlannedEntry> take_entries() { return std::move(entries_); }
  std::vector<core::RemovedEntry> take_topmost() { return std::move(topmost_); }

private:
  bool old(std::int64_t modified, std::int64_t changed) const {
    return std::max(modified, changed) < cutoff_;
  }
  bool kept_whole(std::string_view path) const;
  bool may_remove(const core::RemovalCandidate& entry);
  bool still_unused(const core::RemovalCandidate& entry);
  void clean_entry(const std::string& path, std::uint64_t device);
  void remove(const std::string& path, bool remove_start);

  const std::vector<platform::TempExclusion>& exclusions_;
  const core::ExcludedFolders& excluded_;
  core::WalkExclusion kept_; // the user's excluded folders in the folder being cleaned
  std::int64_t cutoff_;
  const TempPlan* plan_;                // null for a preview
  std::vector<std::string> kept_whole_; // folders that stay with everything below them
  core::DeleteResult result_;
  std::vector<PlannedEntry> entries_;
  std::vector<core::RemovedEntry> topmost_;
  core::DryRunNames names_; // a preview's count of the names it would remove of linked files
};

bool Cleaner::kept_whole(std::string_view path) const {
  return std::any_of(kept_whole_.begin(), kept_whole_.end(),
                     [path](const std::string& folder) { return core::is_inside(folder, path); });
}

// Asked by the removal engine about each entry below a top-level one, before it is touched; a
// folder is asked before anything inside it.
bool Cleaner::may_remove(const core::RemovalCandidate& entry) {
  if (kept_whole(entry.path)) {
    return false;
  }
  if (!kept_.empty() && kept_.covers(entry.path)) {
    if (entry.is_folder) {
      kept_whole_.emplace_back(entry.path);
    }
    return false;
  }
  const auto excluded = platform::temp_exclusion_for(exclusions_, entry.path);
  const bool own = platform::owned_by_current_user(entry.uid);
  // Another user's folder holds their files; we do not judge them for them.
  if (excluded == platform::TempKeep::WithContents || (entry.is_folder && !own)) {
    if (entry.is_folder) {
      kept_whole_.emplace_back(entry.path);
    }
    return false;
  }
  if (entry.is_folder) {
    // A locked folder stays with its contents whatever its age, so the lock is asked first.
    return still_unused(entry) && own && excluded == platform::TempKeep::No &&
           old(entry.modified.seconds, entry.changed.seconds);
  }
  return own && excluded == platform::TempKeep::No &&
         old(entry.modified.seconds, entry.changed.seconds) && still_unused(entry);
}

// What the engine's look does not tell: the entry's kind beyond file or folder, its last read
// and, for a folder, a lock on it. A look that fails keeps the entry.
bool Cleaner::still_unused(const core::RemovalCandidate& entry) {
  const std::string path(entry.path);
  const auto look = platform::look_at_temp_entry(path, entry.is_folder);
  if (look.locked) {
    kept_whole_.push_back(path);
    return false;
  }
  using Kind = platform::TempEntry::Kind;
  if (look.kind == Kind::Missing || look.kind == Kind::InUse ||
      (look.kind == Kind::Folder) != entry.is_folder) {
    return false;
  }
  // Listing a folder marks it read, and our own measuring lists every folder.
  return entry.is_folder || look.accessed < cutoff_;
}

// A top-level entry's removal by the engine, or its dry run. A cleaning also has the engine ask
// about the start, so that it too goes only when the plan holds it.
void Cleaner::remove(const std::string& path, bool remove_start) {
  core::RemoveOptions options;
  options.remove_start = remove_start;
  options.dry_run = plan_ == nullptr;
  options.dry_run_names = &names_;
  options.ask_about_start = plan_ != nullptr;
  options.record = true;
  options.may_remove = [this](const core::RemovalCandidate& entry) {
    if (plan_ != nullptr && !plan_->holds(entry)) {
      return false; // new or changed since the preview
    }
    return entry.start || may_remove(entry);
  };
  auto report = core::remove_tree(path, options);
  for (auto& entry : report.entries) {
    if (plan_ == nullptr) {
      entries_.push_back({entry.device, entry.inode, path_hash(entry.path)});
    }
    if (entry.topmost) {
      ++result_.deleted_count;
      if (plan_ == nullptr) {
        topmost_.push_back(std::move(entry));
      }
    }
  }
  result_.freed_space += report.freed_bytes;
  if (plan_ != nullptr) {
    for (const auto& failure : report.failures) {
      result_.errors.push_back(failure.message());
    }
  }
}

// A top-level entry: the engine never asks about where it starts, so its own look decides here,
// right before the engine takes its own.
void Cleaner::clean_entry(const std::string& path, std::uint64_t device) {
  const auto excluded = platform::temp_exclusion_for(exclusions_, path);
  if (excluded == platform::TempKeep::WithContents) {
    return;
  }
  const auto look = platform::look_at_temp_entry(path, true);
  using Kind = platform::TempEntry::Kind;
  if (look.kind == Kind::Missing || look.kind == Kind::InUse ||
      !platform::owned_by_current_user(look.uid)) {
    return;
  }
  const bool unchanged = excluded == platform::TempKeep::No && old(look.modified, look.changed);
  if (look.kind != Kind::Folder) {
    if (unchanged && look.accessed < cutoff_) {
      remove(path, true);
    }
    return;
  }
  if (look.mount_root || look.device != device || look.locked) {
    return; // another file system, or in use: never entered
  }
  remove(path, unchanged);
}

void Cleaner::clean_folder(const TempFolderToClean& folder) {
  const std::string path(core::without_trailing_separators(folder.path));
  // A folder replaced by a link is not cleaned: it could point anywhere, the home included.
  const auto look = platform::look_at_temp_entry(path, false);
  kept_ = excluded_.for_walk(path);
  if (look.kind != platform::TempEntry::Kind::Folder ||
      platform::temp_folder_excluded(exclusions_, path) || kept_.everything()) {
    return;
  }
  std::vector<std::string> names;
  core::walk(path,
             core::WalkOptions{.max_depth = 1, .metadata_for_all = false, .excluded = &excluded_},
             [&](const core::WalkEntry& entry) {
               if (!is_kept_name(folder, entry.name)) {
                 names.emplace_back(entry.name);
               }
               return core::WalkControl::SkipChildren;
             });
  for (const auto& name : names) {
    clean_entry(core::join_path(path, name), look.device);
  }
}

// The folder's identity, to tell when two names lead to one folder.
std::optional<std::pair<std::uint64_t, std::uint64_t>> identity(const std::string& path) {
  const auto meta = core::path_metadata(path, true);
  if (!meta || meta->kind != core::EntryKind::Directory) {
    return std::nullopt;
  }
  return std::make_pair(meta->device, meta->inode);
}

// The plan as the page sees it: the count and bytes of the topmost entries, the largest shown.
core::CleanPlan shown_plan(std::vector<core::RemovedEntry> topmost) {
  core::CleanPlan plan;
  plan.action = "clean_temp";
  plan.count = topmost.size();
  for (const auto& entry : topmost) {
    plan.size += entry.size;
    plan.disk_size += entry.disk_size;
  }
  std::stable_sort(topmost.begin(), topmost.end(),
                   [](const core::RemovedEntry& a, const core::RemovedEntry& b) {
                     return a.disk_size > b.disk_size;
                   });
  topmost.resize(std::min(topmost.size(), kShownPlanItems));
  for (auto& entry : topmost) {
    const auto name = core::split_parent(entry.path).name;
    plan.items.push_back(
        {entry.path, name, entry.size, entry.disk_size, entry.is_folder, std::move(entry.path)});
  }
  plan.more = plan.count - plan.items.size();
  return plan;
}

std::int64_t cutoff_of(const core::Env& env) {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(env.now().time_since_epoch()).count();
  return now - kTempMaxAgeSeconds;
}

struct TempSizes {
  std::uint64_t size = 0;
  std::uint64_t disk = 0;
  std::uint64_t files = 0;
};

using TempFileKey = std::pair<std::uint64_t, std::uint64_t>;

// Everything below the folder, as du counts it: its own file system only, links as links,
// folders' own blocks on disk, a file with several names once here and once in `all`, which
// spans the folders measured together.
TempSizes measure_temp_folder(const std::string& folder, const core::ExcludedFolders* excluded,
                              std::set<TempFileKey>& all, TempSizes& totals) {
  TempSizes here;
  std::set<TempFileKey> seen_here;
  core::WalkOptions options;
  options.include_start = true;
  options.excluded = excluded;
  core::walk(folder, options, [&](const core::WalkEntry& entry) {
    const bool is_file = entry.kind != core::EntryKind::Directory;
    const TempFileKey key{entry.device, entry.inode};
    const bool once = entry.links < 2 || !is_file;
    const auto add = [&](TempSizes& to) {
      to.size += is_file ? entry.size : 0;
      to.disk += entry.allocated;
      to.files += is_file ? 1 : 0;
    };
    if (once || seen_here.insert(key).second) {
      add(here);
    }
    if (once || all.insert(key).second) {
      add(totals);
    }
    return core::WalkControl::Continue;
  });
  return here;
}

// The folders of `places` that exist, each folder once.
std::vector<TempFolderToClean> existing_temp_folders(const core::Places& places) {
  std::vector<TempFolderToClean> out;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  for (auto& folder : temp_folders(places)) {
    const auto id = identity(folder.path);
    if (id && std::find(seen.begin(), seen.end(), *id) == seen.end()) {
      seen.push_back(*id);
      out.push_back(std::move(folder));
    }
  }
  return out;
}

} // namespace

std::vector<TempFolderToClean> temp_folders(const core::Places& places) {
  const std::string candidates[] = {platform::user_temp_folder(places), places.system_temp,
                                    places.temp};
  std::vector<TempFolderToClean> folders;
  for (const auto& path : candidates) {
    // Never a folder relative to wherever the program was started.
    if (path.empty() || core::kSeparators.find(path.front()) == std::string_view::npos) {
      continue;
    }
    const auto same_text = [&](const TempFolderToClean& f) {
      return core::without_trailing_separators(f.path) == core::without_trailing_separators(path);
    };
    if (std::none_of(folders.begin(), folders.end(), same_text)) {
      folders.push_back({path, folders.empty() && path == candidates[0]});
    }
  }
  return folders;
}

bool TempPlan::holds(const core::RemovalCandidate& entry) const {
  return std::binary_search(entries.begin(), entries.end(),
                            PlannedEntry{entry.device, entry.inode, path_hash(entry.path)});
}

TempPlan plan_temp_cleaning(const std::vector<TempFolderToClean>& folders,
                            const std::vector<platform::TempExclusion>& exclusions,
                            const core::Env& env) {
  Cleaner cleaner(exclusions, *env.excluded, cutoff_of(env), nullptr);
  for (const auto& folder : folders) {
    cleaner.clean_folder(folder);
  }
  TempPlan plan;
  plan.entries = cleaner.take_entries();
  std::sort(plan.entries.begin(), plan.entries.end());
  plan.shown = shown_plan(cleaner.take_topmost());
  return plan;
}

core::DeleteResult clean_temp_folders(const std::vector<TempFolderToClean>& folders,
                                      const std::vector<platform::TempExclusion>& exclusions,
                                      const core::Env& env, const TempPlan& plan) {
  Cleaner cleaner(exclusions, *env.excluded, cutoff_of(env), &plan);
  for (const auto& folder : folders) {
    cleaner.clean_folder(folder);
  }
  return cleaner.take_result();
}

core::DeleteResult clean_temp_folders(const std::vector<TempFolderToClean>& folders,
                                      const std::vector<platform::TempExclusion>& exclusions,
                                      const core::Env& env) {
  return clean_temp_folders(folders, exclusions, env, plan_temp_cleaning(folders, exclusions, env));
}

Result<core::TempInfo> get_temp_info(const Env& env) {
  core::TempInfo info;
  std::set<TempFileKey> all;
  TempSizes totals;
  for (const auto& folder : existing_temp_folders(env.places)) {
    if (env.excluded->for_walk(folder.path).everything()) {
      continue;
    }
    const auto here = measure_temp_folder(folder.path, env.excluded.get(), all, totals);
    info.details.push_back({folder.path, here.size, here.disk, here.files});
  }
  info.total_size = totals.size;
  info.total_disk_size = totals.disk;
  info.total_files = totals.files;
  return info;
}

Result<core::CleanPlan> preview_clean_temp(const Env& env, ReportedItems* plans) {
  const auto exclusions = platform::read_temp_exclusions(platform::system_temp_exclusion_source());
  TempPlan plan = plan_temp_cleaning(existing_temp_folders(env.places), exclusions, env);
  core::CleanPlan shown = plan.shown;
  shown.plan_id = plans != nullptr ? plans->keep_plan(std::move(plan)) : kUnkeptPlanId;
  return shown;
}

Result<core::DeleteResult> clean_temp_files(const RunPlanArgs& args, const Env& env,
                                            ReportedItems* plans) {
  const auto exclusions = platform::read_temp_exclusions(platform::system_temp_exclusion_source());
  const auto folders = existing_temp_folders(env.places);
  if (!args.plan_id) {
    return clean_temp_folders(folders, exclusions, env);
  }
  const auto plan = plans != nullptr ? plans->take_temp_plan(*args.plan_id) : std::nullopt;
  if (!plan) {
    return core::fail(std::string(kPlanNotCurrent));
  }
  return clean_temp_folders(folders, exclusions, env, *plan);
}

} // namespace cindral::cmd
