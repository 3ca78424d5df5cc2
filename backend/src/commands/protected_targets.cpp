// Protected folders are compared in resolved form on both sides, so "/home/ann/", "/home/ann/.",
// "/home//ann" and a path through a link to /home all meet "/home/ann"; and by identity, so a bind
// mount of /home meets it too.
#include "protected_targets.hpp"

#include "core/path_text.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace cindral::cmd {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKeepInside = "; only items inside it can be removed";

// Every link followed, "." and ".." applied; the part that does not exist is normalised as text.
std::string resolved(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) {
    absolute = path;
  }
  fs::path out = fs::weakly_canonical(absolute, error);
  if (error) {
    out = absolute.lexically_normal();
  }
  return std::string(core::without_trailing_separators(out.string()));
}

// The parent resolved, the own name kept: what removal unlinks or moves.
std::string resolved_parent_and_name(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    return resolved(path);
  }
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) {
    return resolved(path);
  }
  return core::join_path(resolved(absolute.parent_path()), name);
}

// The forms under which removal may reach `path`.
std::vector<std::string> reached_forms(const std::string& path) {
  const std::string trimmed(core::without_trailing_separators(path));
  std::vector<std::string> forms = {resolved_parent_and_name(trimmed)};
  if (trimmed != path) {
    forms.push_back(resolved(trimmed)); // a trailing separator makes the system follow a link
  }
  return forms;
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// $topdir/.Trash, $topdir/.Trash/$uid and $topdir/.Trash-$uid, for any user, on any volume.
bool is_volume_trash(const fs::path& folder) {
  const std::string name = folder.filename().string();
  const fs::path parent = folder.parent_path();
  if (name == ".Trash" || (name.rfind(".Trash-", 0) == 0 && all_digits(name.substr(7)))) {
    return platform::is_mount_point(parent.string());
  }
  return all_digits(name) && parent.filename() == ".Trash" &&
         platform::is_mount_point(parent.parent_path().string());
}

bool is_trash_folder(const fs::path& folder) {
  const std::string name = folder.filename().string();
  return is_volume_trash(folder) ||
         ((name == "files" || name == "info") && is_volume_trash(folder.parent_path()));
}

} // namespace

void ProtectedTargets::add(const std::string& folder, const std::string& what) {
  if (folder.empty()) {
    return;
  }
  const std::string canonical = resolved(folder);
  for (auto form : {canonical, resolved_parent_and_name(folder)}) {
    entries_.push_back({std::move(form), what});
  }
  bool holds = false;
  for (fs::path level = canonical;; level = level.parent_path()) {
    if (auto id = platform::folder_id(level.string())) {
      ids_.push_back({*id, what, holds});
    }
    holds = true;
    if (level == level.parent_path()) {
      break;
    }
  }
}

ProtectedTargets::ProtectedTargets(const core::Places& places,
                                   std::shared_ptr<const core::ExcludedFolders> excluded)
    : excluded_(excluded ? std::move(excluded) : std::make_shared<const core::ExcludedFolders>()) {
  add("/", "the root folder");
  add(places.home, "your home folder");
  add(places.downloads, "one of your own folders");
  for (const auto& folder : places.user_dirs) {
    add(folder, "one of your own folders");
  }
  for (const auto* base :
       {&places.data_home, &places.config_home, &places.cache_home, &places.state_home}) {
    add(*base, "a base folder where applications keep their files");
  }
  if (!places.trash_home.empty()) {
    add(places.trash_home, "a trash folder");
    add(core::join_path(places.trash_home, "files"), "a trash folder");
    add(core::join_path(places.trash_home, "info"), "a trash folder");
  }
}

std::optional<std::string> ProtectedTargets::refusal(const std::string& path) const {
  if (path.empty()) {
    return std::nullopt; // names nothing; removal fails on its own
  }
  for (const auto& form : reached_forms(path)) {
    if (auto why = refusal_of_form(form)) {
      return why;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ProtectedTargets::refused(const std::string& path, bool whole) const {
  if (auto folder = excluded_->holding(path)) {
    return path + " is in an excluded folder (" + *folder + ")";
  }
  if (whole) {
    if (auto folder = excluded_->held_below(path)) {
      return path + " holds an excluded folder (" + *folder + ")";
    }
  }
  if (auto why = refusal(path)) {
    return path + ": " + *why;
  }
  return std::nullopt;
}

std::optional<std::string> ProtectedTargets::refusal_of_form(const std::string& form) const {
  const auto id = platform::folder_id(form);
  for (bool holds : {false, true}) {
    if (auto why = match(form, id, holds)) {
      return why;
    }
  }
  if (is_trash_folder(form)) {
    return "refused: this is a trash folder" + std::string(kKeepInside);
  }
  if (platform::is_mount_point(form)) {
    return "refused: this is a mount point" + std::string(kKeepInside);
  }
  return std::nullopt;
}

// The first protected folder that `form` is (holds = false) or holds, by path text or identity.
std::optional<std::string> ProtectedTargets::match(const std::string& form,
                                                   const std::optional<platform::FolderId>& id,
                                                   bool holds) const {
  const auto text = [holds](const std::string& what) {
    return holds ? "refused: this folder holds " + what
                 : "refused: this is " + what + std::string(kKeepInside);
  };
  for (const auto& entry : entries_) {
    if (holds ? core::is_inside(form, entry.folder) : entry.folder == form) {
      return text(entry.what);
    }
  }
  for (const auto& entry : ids_) {
    if (id && entry.holds == holds && entry.id == *id) {
      return text(entry.what);
    }
  }
  return std::nullopt;
}

} // namespace cindral::cmd
