// Every record the commands exchange with the page, as plain structs. Field names are spelled like
// their JSON keys and declared in the order they are serialised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cindral::core {

struct SystemInfo {
  std::string hostname;
  std::string os_version;
  std::uint64_t total_memory = 0;
  std::uint64_t used_memory = 0;
  std::uint64_t cpu_count = 0;
  std::string home_dir;
};

struct DriveInfo {
  std::string letter;
  std::string name;
  std::uint64_t total = 0;
  std::uint64_t free = 0;
  std::uint64_t used = 0;
  std::string fs_type;
  std::uint64_t reserved = 0; // kept for the root alone, in neither `free` nor `total`
};

struct CategoryInfo {
  std::string name;
  std::string icon;
  std::uint64_t size = 0;      // apparent bytes
  std::uint64_t disk_size = 0; // allocated bytes
  std::uint64_t items = 0;
  std::vector<std::string> paths;
  bool complete =
      true; // false when a folder's walk ran out of time; the figures cover what was read
};

struct FileInfo {
  std::string path;
  std::string name;
  std::uint64_t size = 0;      // apparent bytes (a folder: its total)
  std::uint64_t disk_size = 0; // allocated bytes, each hard-linked file once
  std::string modified;
  std::string accessed;
  std::string ext;
  bool is_dir = false;
  bool sparse = false; // a file allocated at least 64 KiB less than its length
  std::string file_id; // "<device>:<inode>", the same for every name of one file; "" if unknown
};

struct DuplicateGroup {
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  std::uint64_t wasted_space = 0;
  std::vector<FileInfo> files;
};

struct AppInfo {
  std::string name;
  std::uint64_t size = 0;
  std::string publisher;
  std::string install_date;
  std::string location;
  std::string uninstall_string;
  std::string quiet_uninstall_string;
  std::string last_used;
  std::optional<std::int64_t> days_since_used;
  // What gave `last_used`: "recently-used", "data-folder", "access-time"; "" when nothing did.
  std::string last_used_source;
  std::uint64_t cache_size = 0;
  std::vector<std::string> cache_paths;
};

struct DeleteItem {
  std::string path;
  std::uint64_t size = 0;
  bool move_to_trash = false;
};

// What became of one path a command was asked to act on. The page decides what went from these
// alone, never from error texts.
enum class OutcomeKind : std::uint8_t {
  gone,    // this call removed it, emptied it or moved it to the trash
  missing, // it was not there when the call came; nothing was counted
  refused, // not acted on: never reported, not valid UTF-8, protected, or no longer what was listed
  failed,  // tried, and it (at least partly) stayed
};

struct Outcome {
  std::string path; // as it was asked
  OutcomeKind kind = OutcomeKind::gone;
  std::string message; // why it did not go; "" when it went
  bool operator==(const Outcome&) const = default;
};

// What a removal took away. A move to the trash frees nothing: its bytes are counted apart.
struct DeleteResult {
  std::uint64_t freed_space = 0; // allocated bytes that left the file system for good
  std::uint64_t deleted_count = 0;
  std::vector<std::string> errors;
  std::uint64_t moved_to_trash = 0; // allocated bytes moved to the trash, measured before
  // One per path asked, in the order asked; empty for a cleaning plan, which names no paths.
  std::vector<Outcome> outcomes;
};

struct TempFolder {
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t disk_size = 0;
  std::uint64_t files = 0;
};

struct TempInfo {
  std::uint64_t total_size = 0;
  std::uint64_t total_disk_size = 0;
  std::uint64_t total_files = 0;
  std::vector<TempFolder> details;
};

struct RecycleBinInfo {
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  std::uint64_t disk_size = 0;
};

// A permanent removal as it would run now: what the preview found, under the id that runs
// exactly that. Items are the largest (by disk_size) of the `count` entries that would go.
struct CleanPlanItem {
  std::string path;
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t disk_size = 0;
  bool is_dir = false;
  std::string original_path; // where a trashed item came from; the path itself otherwise
};

struct CleanPlan {
  std::uint64_t plan_id = 0;
  std::string action; // clean_temp or empty_trash
  std::uint64_t count = 0;
  std::uint64_t size = 0;
  std::uint64_t disk_size = 0;
  std::vector<CleanPlanItem> items;
  std::uint64_t more = 0; // count - items.size()
};

// Explore: the status of the index build, one entry of a folder listing, the listed folder and
// the outcome of moving an entry to the trash. Sizes are apparent bytes; the disk_ fields count
// allocated blocks.
struct ExploreStatus {
  std::string state; // idle, running, done, stopped or failed
  std::string root;
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
  std::uint64_t disk_bytes = 0;
  std::uint64_t folders_queued = 0;
  std::uint64_t elapsed_ms = 0;
  bool complete = false;
  std::string error;
  bool from_file = false; // read from an export file: no trash, no reveal
};

struct ExploreEntry {
  std::string name;
  std::string path;
  std::string kind; // file, folder, link or other
  std::uint64_t size = 0;
  std::uint64_t disk_size = 0;
  std::uint64_t items = 0;
  std::string modified;
  std::string group; // other, media, documents, archives, applications or cache
  std::string note;  // why a folder's contents are missing: "", mount point, unreadable, not read,
                     // excluded
  std::vector<ExploreEntry> children;
};

struct ExploreCrumb {
  std::string name;
  std::string path;
};

struct ExploreFolder {
  std::string path;
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t disk_size = 0;
  std::uint64_t items = 0;
  bool complete = false;
  std::vector<ExploreCrumb> crumbs;
  std::uint64_t total_children = 0;
  std::uint64_t offset = 0;
  std::vector<ExploreEntry> children;
  bool from_file = false; // its tree was read from an export file: nothing in it can be acted on
};

struct ExploreTrashResult {
  std::string path;
  std::uint64_t moved_to_trash = 0;      // what the explored folder's total lost
  std::uint64_t moved_to_trash_disk = 0; // likewise, in allocated bytes
  std::uint64_t size = 0;                // the explored folder's total after the move
  std::uint64_t disk_size = 0;           // likewise, in allocated bytes
  std::vector<Outcome> outcomes;         // the one path asked, gone
};

// Verified duplicates: the status of the verification job and the groups it verified by
// content. A group's id stays the same for as long as its result is kept, also when copies of
// other groups are moved to the trash.
struct DuplicatesStatus {
  std::string state; // idle, running, done, stopped or failed
  std::string root;
  std::uint64_t min_size = 0;
  std::uint64_t files = 0;
  std::uint64_t files_hashed = 0;
  std::uint64_t bytes_to_hash = 0;
  std::uint64_t bytes_hashed = 0;
  std::string current_file;
  std::uint64_t skipped = 0;
  std::uint64_t groups = 0;
  std::uint64_t wasted_space = 0;
  std::uint64_t elapsed_ms = 0;
  bool complete = false;
  std::string error;
};

struct VerifiedFile {
  std::string path;
  std::string name;
  std::string folder;
  std::string modified;
  std::uint64_t size = 0;
  std::uint64_t disk_size = 0;
};

struct VerifiedDuplicateGroup {
  std::uint64_t id = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  std::uint64_t wasted_space = 0;
  std::vector<VerifiedFile> files;
};

struct VerifiedDuplicates {
  bool complete = false;
  std::uint64_t skipped = 0;
  std::vector<VerifiedDuplicateGroup> groups;
};

// What the user set and keeps between runs; the settings file holds the same fields but the
// notice. Findings are never part of it.
struct Settings {
  std::uint64_t large_file_min_mb = 50;      // the start-up scan's Large Files threshold
  std::uint64_t old_download_days = 60;      // the start-up scan's Old downloads age
  std::string explore_root;                  // "": the home folder
  std::string size_mode = "disk";            // apparent or disk
  std::vector<std::string> excluded_folders; // absolute, normalised, sorted, each once
  // "" but in the first answer after a damaged file was set aside: what happened to it.
  std::string notice;
};

// The history of explore builds: snapshots of a root, what changed between two of them, and the
// figures the overview and the drive cards show.
struct SnapshotRecord {
  std::int64_t id = 0;
  std::string time; // when the build ended, as a timestamp text
  std::string root;
  std::uint64_t apparent = 0;
  std::uint64_t disk = 0;
  std::uint64_t entries = 0;
};

struct SnapshotList {
  std::vector<SnapshotRecord> snapshots; // newest first
};

// One side of a comparison: a snapshot (its id), or a tree without one (a fresh build, an export).
struct ChangeEnd {
  std::optional<std::int64_t> id;
  std::string time;
  std::string root;
};

struct FolderChangeRecord {
  std::string path;
  std::string status; // grew, shrank, new or gone
  std::uint64_t apparent_before = 0;
  std::uint64_t apparent_after = 0;
  std::int64_t apparent_delta = 0;
  std::uint64_t disk_before = 0;
  std::uint64_t disk_after = 0;
  std::int64_t disk_delta = 0;
};

struct NewLargeFile {
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t disk_size = 0;
  std::string modified;
};

struct ChangesReport {
  ChangeEnd from;
  ChangeEnd to;
  std::vector<FolderChangeRecord> changes; // largest disk change first
  std::vector<NewLargeFile> new_large_files;
};

struct FolderGrowth {
  std::string path;
  std::int64_t disk_delta = 0;
};

// The overview's line "Since <date>: +X in <folder>, ...": `since` is empty when the root has no
// two snapshots a day apart.
struct GrowthSummary {
  std::optional<std::string> since;
  std::string root;
  std::int64_t disk_delta = 0;
  std::vector<FolderGrowth> folders; // those that grew most, largest first
};

struct DriveTrend {
  std::optional<double> days_until_full; // empty unless free space is falling, on enough points
  std::uint64_t points = 0;              // points of the last 30 days
};

struct HistoryNotice {
  std::string notice; // "" when there is nothing to tell
};

// Commands that answer an empty object.
struct Empty {};

// Commands that answer no value (uninstall, reveal) answer JSON null.
struct Null {};

} // namespace cindral::core
