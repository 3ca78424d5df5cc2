// The window's record of what the backend reported during this run, so that a destructive command
// acts only on a path or command line the page was shown. The page chooses; it never names.
#pragma once

#include "core/env.hpp"
#include "core/records.hpp"

#include <array>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::cmd {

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

private:
  void add(core::Reported use, const std::string& target);

  mutable std::mutex mutex_;
  std::array<std::set<std::string, std::less<>>, 4> reported_; // by core::Reported
  std::set<std::string, std::less<>> ambiguous_; // page texts of names that are not UTF-8
};

} // namespace cindral::cmd
