// The window's record of what the backend reported during this run, so that a destructive command
// acts only on a path or command line the page was shown, and a permanent removal only on what
// its preview listed. The page chooses; it never names.
#pragma once

#include "commands/temp_files.hpp"
#include "core/env.hpp"
#include "core/records.hpp"
#include "core/system_access.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cindral::cmd {

// The answer to running a plan that is not kept (never previewed, already run, or replaced by a
// later preview of its action).
inline constexpr std::string_view kPlanNotCurrent =
    "This cleaning plan is no longer current; preview it again";
// Why nothing in a tree read from an export file can be moved to the trash or shown: its paths
// name nothing on this system, or something else than the file described.
inline constexpr std::string_view kReadFromFile = "This tree was read from a file";
// The id a preview shows where no record keeps plans (the terminal): it names nothing.
inline constexpr std::uint64_t kUnkeptPlanId = 1;

class ReportedItems {
public:
  // What the reporting commands answered. Found items may be removed and revealed, category
  // folders revealed, an application's cache folders emptied and its uninstall strings started.
  void record(const std::vector<core::FileInfo>& files);
  void record(const std::vector<core::DuplicateGroup>& groups);
  void record(const std::vector<core::CategoryInfo>& categories);
  void record(const std::vector<core::AppInfo>& apps);
  // A listed explore folder may be revealed, and each listed child revealed and removed. The
  // folder itself is not made removable: the explored root is the page's own choice of folder.
  // A folder of a tree read from an export file names nothing on this system: its paths are
  // refused as such.
  void record(const core::ExploreFolder& folder);
  // Every listed copy of a verified group may be revealed and removed; the command that removes
  // them also keeps one copy of each group, whatever the page asks.
  void record(const core::VerifiedDuplicates& duplicates);

  // Why `target` may not be acted on as `use`, or nothing when it was reported as such. A name
  // that is not valid UTF-8 reaches the page with U+FFFD in place of its bytes, so its text could
  // stand for more than one file: it is never recorded, and its text is refused even if another
  // item was reported under the same text.
  std::optional<std::string> refusal(core::Reported use, std::string_view target) const;

  // The check a command's environment carries; it refers to this record, which must outlive it.
  core::ReportedCheck check() const;

  // Cleaning plans. Each preview keeps its plan under a new id, never one used before in this
  // run, in place of the plan of the same action kept before; taking a plan out is the only way
  // to run it, so it runs once.
  std::uint64_t keep_plan(TempPlan plan);
  std::uint64_t keep_plan(core::TrashListing plan);
  std::optional<TempPlan> take_temp_plan(std::uint64_t id);
  std::optional<core::TrashListing> take_trash_plan(std::uint64_t id);

private:
  template <class Plan> using Kept = std::optional<std::pair<std::uint64_t, Plan>>;
  template <class Plan> std::uint64_t keep(Kept<Plan>& slot, Plan plan);
  template <class Plan> std::optional<Plan> take(Kept<Plan>& slot, std::uint64_t id);
  void add(core::Reported use, const std::string& target);

  mutable std::mutex mutex_;
  std::array<std::set<std::string, std::less<>>, 4> reported_; // by core::Reported
  std::set<std::string, std::less<>> ambiguous_; // page texts of names that are not UTF-8
  std::set<std::string, std::less<>> from_file_; // paths listed from an export file
  std::uint64_t last_plan_id_ = 0;
  Kept<TempPlan> temp_plan_;
  Kept<core::TrashListing> trash_plan_;
};

} // namespace cindral::cmd
