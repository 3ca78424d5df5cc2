// Record serialisers: one function per record, keys written in the order the record declares them.
#include "json_out.hpp"

namespace cindral::core {

// Because OrderedJson keeps keys in insertion order, each brace list here fixes the order the page
// receives; a brace list made only of two-element pairs with string keys becomes an object rather
// than an array of arrays.
OrderedJson to_json(const SystemInfo& v) {
  return {{"hostname", v.hostname},         {"os_version", v.os_version},
          {"total_memory", v.total_memory}, {"used_memory", v.used_memory},
          {"cpu_count", v.cpu_count},       {"home_dir", v.home_dir}};
}

OrderedJson to_json(const DriveInfo& v) {
  return {{"letter", v.letter}, {"name", v.name},       {"total", v.total},      {"free", v.free},
          {"used", v.used},     {"fs_type", v.fs_type}, {"reserved", v.reserved}};
}

OrderedJson to_json(const CategoryInfo& v) {
  // Nested lists go through the vector overload of to_json, which turns each element with its own
  // overload and yields an array even when the list is empty.
  return {{"name", v.name},           {"icon", v.icon},   {"size", v.size},
          {"disk_size", v.disk_size}, {"items", v.items}, {"paths", to_json(v.paths)},
          {"complete", v.complete}};
}

OrderedJson to_json(const FileInfo& v) {
  return {{"path", v.path},         {"name", v.name},
          {"size", v.size},         {"disk_size", v.disk_size},
          {"modified", v.modified}, {"accessed", v.accessed},
          {"ext", v.ext},           {"is_dir", v.is_dir},
          {"sparse", v.sparse},     {"file_id", v.file_id}};
}

OrderedJson to_json(const DuplicateGroup& v) {
  return {{"size", v.size},
          {"count", v.count},
          {"wasted_space", v.wasted_space},
          {"files", to_json(v.files)}};
}

OrderedJson to_json(const AppInfo& v) {
  // An absent value is written as an explicit null, so the "days_since_used" key is always present
  // and the page can tell "never seen" apart from zero days.
  OrderedJson days = nullptr;
  if (v.days_since_used) {
    days = *v.days_since_used;
  }
  return {{"name", v.name},
          {"size", v.size},
          {"publisher", v.publisher},
          {"install_date", v.install_date},
          {"location", v.location},
          {"uninstall_string", v.uninstall_string},
          {"quiet_uninstall_string", v.quiet_uninstall_string},
          {"last_used", v.last_used},
          {"days_since_used", days},
          {"last_used_source", v.last_used_source},
          {"cache_size", v.cache_size},
          {"cache_paths", to_json(v.cache_paths)}};
}

// Gives each kind the lower-case word the page matches on, so an outcome carries a word rather
// than the enumerator's integer.
std::string_view outcome_kind_name(OutcomeKind kind) {
  switch (kind) {
  case OutcomeKind::gone:
    return "gone";
  case OutcomeKind::missing:
    return "missing";
  case OutcomeKind::refused:
    return "refused";
  case OutcomeKind::failed:
    return "failed";
  }
  // Reached only by a value outside the four enumerators, such as an integer cast into
  // OutcomeKind; it is reported as "failed".
  return "failed";
}

OrderedJson to_json(const Outcome& v) {
  // The kind is written as its name from outcome_kind_name, not as a number.
  return {{"path", v.path}, {"kind", outcome_kind_name(v.kind)}, {"message", v.message}};
}

OrderedJson to_json(const DeleteResult& v) {
  return {{"freed_space", v.freed_space},
          {"deleted_count", v.deleted_count},
          {"errors", to_json(v.errors)},
          {"moved_to_trash", v.moved_to_trash},
          {"outcomes", to_json(v.outcomes)}};
}

OrderedJson to_json(const TempInfo& v) {
  // Starting from an explicit empty array matters: a default OrderedJson is null, and with no
  // details to push it would be written as null instead of [].
  OrderedJson details = OrderedJson::array();
  for (const auto& d : v.details) {
    // Each detail becomes an inline object, since it has no to_json overload of its own.
    details.push_back(
        {{"path", d.path}, {"size", d.size}, {"disk_size", d.disk_size}, {"files", d.files}});
  }
  return {{"total_size", v.total_size},
          {"total_disk_size", v.total_disk_size},
          {"total_files", v.total_files},
          {"details", details}};
}

OrderedJson to_json(const RecycleBinInfo& v) {
  return {{"size", v.size}, {"count", v.count}, {"disk_size", v.disk_size}};
}

OrderedJson to_json(const CleanPlan& v) {
  // As with the temp details, an explicit array means a plan with no items still writes
  // "items":[].
  OrderedJson items = OrderedJson::array();
  for (const auto& item : v.items) {
    items.push_back({{"path", item.path},
                     {"name", item.name},
                     {"size", item.size},
                     {"disk_size", item.disk_size},
                     {"is_dir", item.is_dir},
                     {"original_path", item.original_path}});
  }
  // "count", "size" and "more" are copied as the plan holds them; nothing here checks them against
  // the items listed.
  return {{"plan_id", v.plan_id},     {"action", v.action}, {"count", v.count}, {"size", v.size},
          {"disk_size", v.disk_size}, {"items", items},     {"more", v.more}};
}

OrderedJson to_json(const ExploreStatus& v) {
  return {{"state", v.state},           {"root", v.root},
          {"entries", v.entries},       {"bytes", v.bytes},
          {"disk_bytes", v.disk_bytes}, {"folders_queued", v.folders_queued},
          {"elapsed_ms", v.elapsed_ms}, {"complete", v.complete},
          {"error", v.error},           {"from_file", v.from_file}};
}

OrderedJson to_json(const ExploreEntry& v) {
  return {{"name", v.name},           {"path", v.path},
          {"kind", v.kind},           {"size", v.size},
          {"disk_size", v.disk_size}, {"items", v.items},
          {"modified", v.modified},   {"group", v.group},
          {"note", v.note},           {"children", to_json(v.children)}};
}

OrderedJson to_json(const ExploreFolder& v) {
  // Each crumb becomes a {name, path} object in the folder's crumb order; an explicit array keeps
  // an empty trail as [].
  OrderedJson crumbs = OrderedJson::array();
  for (const auto& c : v.crumbs) {
    crumbs.push_back({{"name", c.name}, {"path", c.path}});
  }
  return {{"path", v.path},          {"name", v.name},
          {"size", v.size},          {"disk_size", v.disk_size},
          {"items", v.items},        {"complete", v.complete},
          {"crumbs", crumbs},        {"total_children", v.total_children},
          {"offset", v.offset},      {"children", to_json(v.children)},
          {"from_file", v.from_file}};
}

OrderedJson to_json(const ExploreTrashResult& v) {
  return {{"path", v.path},
          {"moved_to_trash", v.moved_to_trash},
          {"moved_to_trash_disk", v.moved_to_trash_disk},
          {"size", v.size},
          {"disk_size", v.disk_size},
          {"outcomes", to_json(v.outcomes)}};
}

OrderedJson to_json(const DuplicatesStatus& v) {
  return {{"state", v.state},
          {"root", v.root},
          {"min_size", v.min_size},
          {"files", v.files},
          {"files_hashed", v.files_hashed},
          {"bytes_to_hash", v.bytes_to_hash},
          {"bytes_hashed", v.bytes_hashed},
          {"current_file", v.current_file},
          {"skipped", v.skipped},
          {"groups", v.groups},
          {"wasted_space", v.wasted_space},
          {"elapsed_ms", v.elapsed_ms},
          {"complete", v.complete},
          {"error", v.error}};
}

OrderedJson to_json(const VerifiedFile& v) {
  return {{"path", v.path},         {"name", v.name}, {"folder", v.folder},
          {"modified", v.modified}, {"size", v.size}, {"disk_size", v.disk_size}};
}

OrderedJson to_json(const VerifiedDuplicateGroup& v) {
  return {{"id", v.id},
          {"size", v.size},
          {"count", v.count},
          {"wasted_space", v.wasted_space},
          {"files", to_json(v.files)}};
}

OrderedJson to_json(const VerifiedDuplicates& v) {
  return {{"complete", v.complete}, {"skipped", v.skipped}, {"groups", to_json(v.groups)}};
}

OrderedJson to_json(const SnapshotRecord& v) {
  return {{"id", v.id},     {"time", v.time},      {"root", v.root}, {"apparent", v.apparent},
          {"disk", v.disk}, {"entries", v.entries}};
}

OrderedJson to_json(const SnapshotList& v) {
  // The list is wrapped in an object with a single key, so the page always receives an object,
  // never a bare array.
  return {{"snapshots", to_json(v.snapshots)}};
}

OrderedJson to_json(const ChangeEnd& v) {
  // A missing id is written as null while "time" and "root" are still written, so both ends of a
  // report have the same keys.
  OrderedJson id = nullptr;
  if (v.id) {
    id = *v.id;
  }
  return {{"id", id}, {"time", v.time}, {"root", v.root}};
}

OrderedJson to_json(const FolderChangeRecord& v) {
  return {{"path", v.path},
          {"status", v.status},
          {"apparent_before", v.apparent_before},
          {"apparent_after", v.apparent_after},
          {"apparent_delta", v.apparent_delta},
          {"disk_before", v.disk_before},
          {"disk_after", v.disk_after},
          {"disk_delta", v.disk_delta}};
}

OrderedJson to_json(const NewLargeFile& v) {
  return {{"path", v.path}, {"size", v.size}, {"disk_size", v.disk_size}, {"modified", v.modified}};
}

OrderedJson to_json(const ChangesReport& v) {
  // Both ends are nested through the ChangeEnd overload, so a missing id shows up as
  // "from":{"id":null,...}.
  return {{"from", to_json(v.from)},
          {"to", to_json(v.to)},
          {"changes", to_json(v.changes)},
          {"new_large_files", to_json(v.new_large_files)}};
}

OrderedJson to_json(const FolderGrowth& v) {
  return {{"path", v.path}, {"disk_delta", v.disk_delta}};
}

OrderedJson to_json(const GrowthSummary& v) {
  // A summary with no starting point writes "since":null rather than leaving the key out.
  OrderedJson since = nullptr;
  if (v.since) {
    since = *v.since;
  }
  return {{"since", since},
          {"root", v.root},
          {"disk_delta", v.disk_delta},
          {"folders", to_json(v.folders)}};
}

OrderedJson to_json(const DriveTrend& v) {
  // No estimate, for instance when the drive is not filling, is written as null; "points" is
  // written as it is.
  OrderedJson days = nullptr;
  if (v.days_until_full) {
    days = *v.days_until_full;
  }
  return {{"days_until_full", days}, {"points", v.points}};
}

OrderedJson to_json(const HistoryNotice& v) {
  // A bare notice is still wrapped in a one-key object, so the page reads it the same way as the
  // other results.
  return {{"notice", v.notice}};
}

std::string dump_compact(const OrderedJson& value) {
  // An indent of -1 writes no newlines or indentation, so the space argument goes unused. With
  // ensure_ascii false, valid UTF-8 passes through unescaped, and error_handler_t::replace writes
  // U+FFFD for each invalid byte sequence instead of throwing the library's type_error. For
  // example, a file name holding a lone 0xFF byte comes out as that replacement character.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace cindral::core
