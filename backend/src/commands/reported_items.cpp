// Commands run one at a time on the backend worker, but the record is locked anyway: it is read
// and written from whichever thread runs the dispatcher.
#include "reported_items.hpp"

#include "core/utf8_text.hpp"

#include <nlohmann/json.hpp>

namespace cindral::cmd {
namespace {

using core::Reported;

// A text counts as valid when the lossy conversion gives it back unchanged; any byte the
// conversion has to replace makes the comparison fail.
bool valid_utf8(std::string_view text) {
  return core::utf8_lossy(text) == text;
}

// The text the page receives for `bytes` as the JSON writer substitutes them, whichever way the
// writer replaces ill-formed sequences (per byte or per maximal subpart).
std::vector<std::string> page_texts(const std::string& bytes) {
  // The replace handler makes dump substitute ill-formed bytes instead of throwing. Parsing the
  // result back yields the string the page would decode.
  const auto written =
      nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return {nlohmann::json::parse(written).get<std::string>(), core::utf8_lossy(bytes)};
}

} // namespace

void ReportedItems::add(Reported use, const std::string& target) {
  // An empty target is never recorded, so an empty path or an empty uninstall string can never
  // become acceptable.
  if (target.empty()) {
    return;
  }
  const std::lock_guard lock(mutex_);
  // Only valid names are recorded under their use. Every page text of an invalid name goes to
  // ambiguous_, where refusal turns it down for every use.
  if (valid_utf8(target)) {
    reported_.at(static_cast<std::size_t>(use)).insert(target);
    return;
  }
  for (auto& text : page_texts(target)) {
    ambiguous_.insert(std::move(text));
  }
}

// Each found file becomes both removable and revealable.
void ReportedItems::record(const std::vector<core::FileInfo>& files) {
  for (const auto& file : files) {
    add(Reported::removable_item, file.path);
    add(Reported::revealable_item, file.path);
  }
}

void ReportedItems::record(const std::vector<core::DuplicateGroup>& groups) {
  for (const auto& group : groups) {
    record(group.files);
  }
}

void ReportedItems::record(const std::vector<core::CategoryInfo>& categories) {
  for (const auto& category : categories) {
    for (const auto& folder : category.paths) {
      add(Reported::revealable_item, folder);
    }
  }
}

void ReportedItems::record(const std::vector<core::AppInfo>& apps) {
  for (const auto& app : apps) {
    for (const auto& folder : app.cache_paths) {
      add(Reported::cache_folder, folder);
    }
    add(Reported::uninstall_command, app.uninstall_string);
    add(Reported::uninstall_command, app.quiet_uninstall_string);
  }
}

void ReportedItems::record(const core::ExploreFolder& folder) {
  // A tree read from a file fills only from_file_, never reported_, so its paths get kReadFromFile
  // instead of the general refusal. The lock is taken here because add is bypassed.
  if (folder.from_file) {
    const std::lock_guard lock(mutex_);
    from_file_.insert(folder.path);
    for (const auto& child : folder.children) {
      from_file_.insert(child.path);
    }
    return;
  }
  add(Reported::revealable_item, folder.path);
  for (const auto& child : folder.children) {
    add(Reported::removable_item, child.path);
    add(Reported::revealable_item, child.path);
  }
}

void ReportedItems::record(const core::VerifiedDuplicates& duplicates) {
  for (const auto& group : duplicates.groups) {
    for (const auto& file : group.files) {
      add(Reported::removable_item, file.path);
      add(Reported::revealable_item, file.path);
    }
  }
}

std::optional<std::string> ReportedItems::refusal(Reported use, std::string_view target) const {
  const std::lock_guard lock(mutex_);
  // Checked first, so an ambiguous text is refused even when a valid name with the same text was
  // reported.
  if (ambiguous_.find(target) != ambiguous_.end()) {
    return "refused: this name is not valid UTF-8; it cannot be acted on safely";
  }
  const auto& reported = reported_.at(static_cast<std::size_t>(use));
  if (reported.find(target) != reported.end()) {
    return std::nullopt;
  }
  // Checked after reported_, so a path that a live scan also reported is still accepted.
  if (from_file_.find(target) != from_file_.end()) {
    return std::string(kReadFromFile);
  }
  return "refused: not among the items found in this session; only those can be acted on";
}

template <class Plan> std::uint64_t ReportedItems::keep(Kept<Plan>& slot, Plan plan) {
  const std::lock_guard lock(mutex_);
  // One counter serves both slots, so no two plans share an id. For example, keeping a temp plan
  // gives 1, a trash plan 2 and another temp plan 3, which replaces 1; take_temp_plan(1) then
  // finds nothing.
  slot.emplace(++last_plan_id_, std::move(plan));
  return last_plan_id_;
}

template <class Plan> std::optional<Plan> ReportedItems::take(Kept<Plan>& slot, std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  // A wrong id leaves the kept plan in place for the right one.
  if (!slot || slot->first != id) {
    return std::nullopt;
  }
  std::optional<Plan> plan(std::move(slot->second));
  // Emptying the slot makes a second take with the same id fail, so a plan runs once.
  slot.reset();
  return plan;
}

std::uint64_t ReportedItems::keep_plan(TempPlan plan) {
  return keep(temp_plan_, std::move(plan));
}

std::uint64_t ReportedItems::keep_plan(core::TrashListing plan) {
  return keep(trash_plan_, std::move(plan));
}

std::optional<TempPlan> ReportedItems::take_temp_plan(std::uint64_t id) {
  return take(temp_plan_, id);
}

std::optional<core::TrashListing> ReportedItems::take_trash_plan(std::uint64_t id) {
  return take(trash_plan_, id);
}

core::ReportedCheck ReportedItems::check() const {
  return [this](Reported use, std::string_view target) { return refusal(use, target); };
}

} // namespace cindral::cmd
