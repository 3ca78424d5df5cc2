// list_verified_duplicates: the kept groups as the page shows them, each copy with the folder it
// sits in, so the page can keep "the one in folder ..." without taking paths apart itself.
#include "commands.hpp"
#include "core/path_text.hpp"
#include "core/timestamp.hpp"

namespace cindral::cmd {
namespace {

// The folder part of an absolute path: everything before its last separator, "/" for an item
// at the top.
std::string folder_of(std::string_view path) {
  const auto cut = path.find_last_of('/');
  if (cut == std::string_view::npos) {
    return "";
  }
  return std::string(cut == 0 ? path.substr(0, 1) : path.substr(0, cut));
}

core::VerifiedFile listed_file(const core::VerifiedCopy& copy, std::uint64_t size) {
  return {copy.path,
          std::string(core::last_component(copy.path)),
          folder_of(copy.path),
          core::timestamp_text(copy.modified),
          size,
          copy.allocated};
}

core::VerifiedDuplicateGroup listed_group(const KeptGroup& kept) {
  core::VerifiedDuplicateGroup out;
  out.id = kept.id;
  out.size = kept.group.size;
  out.count = kept.group.copies.size();
  out.wasted_space = kept.group.wasted();
  out.files.reserve(kept.group.copies.size());
  for (const auto& copy : kept.group.copies) {
    out.files.push_back(listed_file(copy, kept.group.size));
  }
  return out;
}

} // namespace

core::VerifiedDuplicates list_kept_duplicates(const KeptDuplicates& kept) {
  core::VerifiedDuplicates out;
  out.complete = kept.complete;
  out.skipped = kept.skipped;
  out.groups.reserve(kept.groups.size());
  for (const auto& group : kept.groups) {
    out.groups.push_back(listed_group(group));
  }
  return out;
}

Result<core::VerifiedDuplicates> list_verified_duplicates(const DuplicatesJob& job) {
  auto held = job.result();
  if (!held) {
    return held.error();
  }
  return list_kept_duplicates(held.value().kept());
}

} // namespace cindral::cmd
