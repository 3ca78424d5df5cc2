// get_recycle_bin_size, preview_empty_trash and empty_recycle_bin: the trash's item count and
// sizes, the items emptying would remove, and the emptying itself, which removes only the items
// its preview listed. An item trashed after the preview (by an earlier step of the same clean,
// or by another program) stays in the trash.
#include "commands.hpp"
#include "core/path_text.hpp"
#include "reported_items.hpp"

#include <algorithm>
#include <utility>

namespace cindral::cmd {
namespace {

// The preview shows this many of its largest items; the rest are counted.
constexpr std::size_t kShownTrashItems = 200;

core::CleanPlan shown_trash_plan(const core::TrashListing& listing) {
  core::CleanPlan plan;
  plan.action = "empty_trash";
  plan.count = listing.items.size();
  std::vector<const core::TrashItem*> largest;
  for (const auto& item : listing.items) {
    plan.size += item.size;
    plan.disk_size += item.disk_size;
    largest.push_back(&item);
  }
  std::stable_sort(largest.begin(), largest.end(),
                   [](const core::TrashItem* a, const core::TrashItem* b) {
                     return a->disk_size > b->disk_size;
                   });
  largest.resize(std::min(largest.size(), kShownTrashItems));
  for (const auto* item : largest) {
    // The name it had, which the trash's own name only approximates (name_1, shortened names).
    auto name = core::split_parent(item->original_path).name;
    if (name.empty()) {
      name = item->name;
    }
    plan.items.push_back({item->path, std::move(name), item->size, item->disk_size, item->is_dir,
                          item->original_path});
  }
  plan.more = plan.count - plan.items.size();
  return plan;
}

} // namespace

Result<core::RecycleBinInfo> get_recycle_bin_size(const Env& env) {
  core::RecycleBinInfo info;
  if (auto summary = env.system.trash_summary()) {
    info.size = summary.value().size;
    info.count = summary.value().count;
    info.disk_size = summary.value().disk_size;
  }
  return info;
}

Result<core::CleanPlan> preview_empty_trash(const Env& env, ReportedItems* plans) {
  auto listing = env.system.list_trash();
  if (!listing) {
    return listing.error();
  }
  core::CleanPlan shown = shown_trash_plan(listing.value());
  shown.plan_id = plans != nullptr ? plans->keep_plan(std::move(listing).value()) : kUnkeptPlanId;
  return shown;
}

Result<core::DeleteResult> empty_recycle_bin(const RunPlanArgs& args, const Env& env,
                                             ReportedItems* plans) {
  std::optional<core::TrashListing> plan;
  if (args.plan_id) {
    plan = plans != nullptr ? plans->take_trash_plan(*args.plan_id) : std::nullopt;
    if (!plan) {
      return core::fail(std::string(kPlanNotCurrent));
    }
  } else {
    auto listing = env.system.list_trash(); // a terminal's user asked for the emptying itself
    if (!listing) {
      return listing.error();
    }
    plan = std::move(listing).value();
  }
  return env.system.remove_trash(*plan);
}

} // namespace cindral::cmd
