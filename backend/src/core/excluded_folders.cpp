// Excluded folders are compared as path texts on both sides, each side in two forms: as written
// ("." and ".." applied) and resolved through links, so "/home/ann/./Big", "/home/ann/Big/" and a
// path through a link to /home all meet "/home/ann/Big". Texts are compared by components: a
// folder that only shares a prefix ("/a/bc" and "/a/b") is another folder.
#include "core/excluded_folders.hpp"

#include "core/path_text.hpp"
#include "core/walk.hpp"

#include <algorithm>
#include <filesystem>

namespace cindral::core {
namespace {

namespace fs = std::filesystem;

fs::path absolute_of(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return error ? fs::path(path) : absolute;
}

std::string trimmed(const fs::path& path) {
  return std::string(without_trailing_separators(path.string()));
}

// Made absolute, "." and ".." applied as text, no trailing separator.
std::string written_form(const std::string& path) {
  return trimmed(absolute_of(path).lexically_normal());
}

// Every link followed; the part that does not exist is normalised as text.
std::string resolved_form(const std::string& path) {
  const fs::path absolute = absolute_of(path);
  std::error_code error;
  const fs::path out = fs::weakly_canonical(absolute, error);
  return trimmed(error ? absolute.lexically_normal() : out);
}

// The parent resolved, the own name kept: what removal unlinks or moves. A trailing separator
// makes the system follow a link, so such a path is also the folder it leads to.
std::vector<std::string> reached_forms(const std::string& path) {
  const std::string plain(without_trailing_separators(path));
  const fs::path absolute = absolute_of(plain);
  const std::string name = absolute.filename().string();
  std::vector<std::string> forms;
  if (name.empty() || name == "." || name == "..") {
    forms.push_back(resolved_form(plain));
  } else {
    forms.push_back(join_path(resolved_form(absolute.parent_path().string()), name));
  }
  if (plain != path) {
    forms.push_back(resolved_form(plain));
  }
  return forms;
}

bool at_or_below(std::string_view folder, std::string_view path) {
  return path == folder || is_inside(folder, path);
}

// The text the walk builds for `relative` below a start written `start`: the walk adds a
// separator after the start unless it already ends with one.
std::string walk_text(const std::string& start, std::string_view relative) {
  std::string out = start;
  if (!out.empty() && !ends_with_separator(out)) {
    out.push_back(kSeparator);
  }
  out.append(relative);
  return out;
}

} // namespace

bool WalkExclusion::excludes(std::string_view folder_text) const {
  return std::binary_search(texts_.begin(), texts_.end(), folder_text, std::less<>{});
}

bool WalkExclusion::covers(std::string_view path_text) const {
  return everything_ || std::any_of(texts_.begin(), texts_.end(), [&](const std::string& folder) {
           return at_or_below(folder, path_text);
         });
}

ExcludedFolders::ExcludedFolders(const std::vector<std::string>& folders) {
  entries_.reserve(folders.size());
  for (const auto& folder : folders) {
    if (!folder.empty()) {
      entries_.push_back({written_form(folder), resolved_form(folder)});
    }
  }
}

ExcludedFolders ExcludedFolders::with(const std::vector<std::string>& more) const {
  ExcludedFolders out = *this;
  const ExcludedFolders added(more);
  out.entries_.insert(out.entries_.end(), added.entries_.begin(), added.entries_.end());
  return out;
}

std::optional<std::string> ExcludedFolders::holding(const std::string& path) const {
  if (entries_.empty() || path.empty()) {
    return std::nullopt;
  }
  std::vector<std::string> forms = reached_forms(path);
  forms.push_back(written_form(path));
  for (const auto& entry : entries_) {
    for (const auto& form : forms) {
      if (at_or_below(entry.text, form) || at_or_below(entry.resolved, form)) {
        return entry.text;
      }
    }
  }
  return std::nullopt;
}

// Only the resolved side counts here: an excluded folder written through a link is not taken
// with the link.
std::optional<std::string> ExcludedFolders::held_below(const std::string& path) const {
  if (entries_.empty() || path.empty()) {
    return std::nullopt;
  }
  const auto forms = reached_forms(path);
  for (const auto& entry : entries_) {
    for (const auto& form : forms) {
      if (is_inside(form, entry.resolved)) {
        return entry.text;
      }
    }
  }
  return std::nullopt;
}

WalkExclusion ExcludedFolders::for_walk(const std::string& start) const {
  WalkExclusion out;
  if (entries_.empty() || start.empty()) {
    return out;
  }
  const std::string bases[] = {written_form(start), resolved_form(start)};
  for (const auto& entry : entries_) {
    for (const auto* folder : {&entry.text, &entry.resolved}) {
      for (const auto& base : bases) {
        if (at_or_below(*folder, base)) {
          out.everything_ = true;
        } else if (is_inside(base, *folder)) {
          std::string_view relative = std::string_view(*folder).substr(base.size());
          while (!relative.empty() && kSeparators.find(relative.front()) != std::string::npos) {
            relative.remove_prefix(1);
          }
          out.texts_.push_back(walk_text(start, relative));
        }
      }
    }
  }
  std::sort(out.texts_.begin(), out.texts_.end());
  out.texts_.erase(std::unique(out.texts_.begin(), out.texts_.end()), out.texts_.end());
  return out;
}

std::vector<FolderIdentity> ExcludedFolders::identities() const {
  std::vector<FolderIdentity> out;
  for (const auto& entry : entries_) {
    const auto meta = path_metadata(entry.text, true);
    if (meta && meta->kind == EntryKind::Directory) {
      out.push_back({meta->device, meta->inode});
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

} // namespace cindral::core
