// The records the backend answers with, as the page reads them. Fields the development mock
// leaves out are optional, so every reader has to cope with their absence.

export interface SystemInfo {
  hostname: string;
  home_dir: string;
  os_version?: string;
  os_type?: string;
  total_memory?: number;
  used_memory?: number;
  cpu_count?: number;
}

export interface DriveInfo {
  letter: string;
  name: string;
  /** used + free: the space the user's files can take (the root's reserve is not in it). */
  total: number;
  /** What an ordinary user can still write (df's Avail). */
  free: number;
  used: number;
  fs_type: string;
  /** Blocks kept back for the root user: neither used nor free, and not in `total`. */
  reserved?: number;
}

export interface CategoryInfo {
  name: string;
  icon: string;
  size: number;
  disk_size?: number;
  items: number;
  paths: string[];
  /** False when a folder's walk ran out of time: the figures cover what was read. */
  complete?: boolean;
}

export interface FileInfo {
  path: string;
  name: string;
  /** Apparent size (st_size). */
  size: number;
  /** Allocated bytes (blocks on disk); `size` is the length. */
  disk_size?: number;
  modified: string;
  accessed?: string;
  ext: string;
  is_dir?: boolean;
  /** Takes at least 64 KiB less on disk than its length. */
  sparse?: boolean;
  /** "<dev>:<ino>": one file whatever names or lists show it. */
  file_id?: string;
}

export interface DuplicateGroup {
  size: number;
  count: number;
  wasted_space: number;
  files: FileInfo[];
}

export interface DeleteItem {
  path: string;
  size: number;
  move_to_trash: boolean;
}

export interface DeleteResult {
  /** Allocated bytes that left the file system by a permanent removal. */
  freed_space: number;
  /** Items that went, either way. */
  deleted_count: number;
  /** The failures in words, shown as they are; never read to tell which path went. */
  errors: string[];
  /** Allocated bytes moved to the trash (never counted as freed). */
  moved_to_trash?: number;
}

/** What became of one path a removal was sent. */
export interface PathOutcome {
  path: string;
  /**
   * gone: this call removed it, or moved it to the trash; missing: it was not there when the
   * call came; refused: it was not acted on (never listed, not valid UTF-8, protected, no longer
   * the item listed); failed: it was tried and, at least in part, stayed.
   */
  kind: "gone" | "missing" | "refused" | "failed";
  /** Why it stayed; empty for gone. */
  message: string;
}

/** A removal of the paths the page sent: the totals, and one outcome per path in the order sent. */
export interface PathsResult extends DeleteResult {
  outcomes: PathOutcome[];
}

export interface TempInfo {
  total_size: number;
  total_disk_size?: number;
  total_files: number;
  details?: { path: string; size: number; disk_size?: number; files: number }[];
}

export interface RecycleBinInfo {
  size: number;
  count: number;
  disk_size?: number;
}

/** One entry a permanent removal would take, as its preview lists it. */
export interface PlanItem {
  path: string;
  name: string;
  size: number;
  disk_size: number;
  is_dir: boolean;
  /** For a trashed item, where it was before; for a temporary entry, its path. */
  original_path: string;
}

/** What a permanent removal would take; running it takes no more than this. */
export interface CleanPlan {
  plan_id: number;
  action: "clean_temp" | "empty_trash";
  count: number;
  size: number;
  disk_size: number;
  /** The largest entries first, at most 200. */
  items: PlanItem[];
  /** count − items.length. */
  more: number;
}

/** Where an application's last use was read: the recent-files list, its data folders' newest
 * change, or its program file's last read. */
export type LastUsedSource = "recently-used" | "data-folder" | "access-time" | "";

export interface AppInfo {
  name: string;
  size: number;
  publisher: string;
  install_date?: string;
  location?: string;
  uninstall_string?: string;
  quiet_uninstall_string?: string;
  last_used?: string;
  days_since_used?: number | null;
  /** What gave `last_used`; "" when nothing did. */
  last_used_source?: LastUsedSource;
  cache_size?: number;
  cache_paths?: string[];
}

/** Which size the screens show and rank by: on disk (the default) or apparent. */
export type SizeMode = "apparent" | "disk";

/** Where the build of the explore index stands; pushed by the host while it runs. */
export interface ExploreStatus {
  state: "idle" | "running" | "done" | "stopped" | "failed";
  root: string;
  entries: number;
  bytes: number;
  disk_bytes: number;
  folders_queued: number;
  elapsed_ms: number;
  complete: boolean;
  error: string;
  /** The tree was read from a scan file (an export), not from this machine's disk: read-only. */
  from_file?: boolean;
}

/** What an entry's content is, by type, for its colour; a folder takes what dominates it. */
export type ExploreGroup = "other" | "media" | "documents" | "archives" | "applications" | "cache";

export interface ExploreEntry {
  name: string;
  path: string;
  kind: "file" | "folder" | "link" | "other";
  size: number;
  disk_size: number;
  items: number;
  modified: string;
  group: ExploreGroup;
  /** Empty, or why the entry was not entered: "mount point", "unreadable: …", "not read". */
  note: string;
  /** Filled only in a depth-2 listing, for folders: their largest children. */
  children: ExploreEntry[];
}

export interface ExploreCrumb {
  name: string;
  path: string;
}

/** One page of a folder's children, largest first by the size mode asked for. */
export interface ExploreFolder {
  path: string;
  name: string;
  size: number;
  disk_size: number;
  items: number;
  complete: boolean;
  /** From the index root (named by its full path) down to this folder. */
  crumbs: ExploreCrumb[];
  total_children: number;
  offset: number;
  children: ExploreEntry[];
}

export interface ExploreTrashResult {
  path: string;
  /** Apparent and allocated bytes of what went to the trash. */
  moved_to_trash: number;
  moved_to_trash_disk: number;
  /** The index root's totals after the removal. */
  size: number;
  disk_size: number;
  /** What became of the path sent: one outcome. */
  outcomes: PathOutcome[];
}

/** Where the verification of duplicates by content stands; pushed by the host while it runs. */
export interface DuplicatesStatus {
  state: "idle" | "running" | "done" | "stopped" | "failed";
  root: string;
  min_size: number;
  /** Candidate files (regular files of at least min_size sharing their size with another). */
  files: number;
  files_hashed: number;
  bytes_to_hash: number;
  bytes_hashed: number;
  current_file: string;
  /** Files that changed or vanished while being read: left out of every group. */
  skipped: number;
  groups: number;
  wasted_space: number;
  elapsed_ms: number;
  complete: boolean;
  error: string;
}

export interface VerifiedCopy {
  path: string;
  name: string;
  folder: string;
  modified: string;
  size: number;
  disk_size?: number;
}

/** Files of identical content; `wasted_space` is size × (count − 1). */
export interface VerifiedGroup {
  id: number;
  size: number;
  count: number;
  wasted_space: number;
  files: VerifiedCopy[];
}

export interface VerifiedDuplicates {
  complete: boolean;
  skipped: number;
  groups: VerifiedGroup[];
}

/** What the user set that lasts between runs, as the backend keeps it (normalised). */
export interface Settings {
  /** Large Files threshold of the scan, in MB (1..1048576). */
  large_file_min_mb: number;
  /** Age in days from which a download counts as old (1..36500). */
  old_download_days: number;
  /** Where Explore starts; "" is the home folder. */
  explore_root: string;
  size_mode: SizeMode;
  /** Absolute folders every walk and every removal leaves out, with all below them. */
  excluded_folders: string[];
  /** "" except in the first answer after a damaged file was set aside: what happened. */
  notice: string;
}

/** One recorded build of an explore index: when, of which root, and its totals. */
export interface SnapshotRecord {
  id: number;
  time: string;
  root: string;
  apparent: number;
  disk: number;
  entries: number;
}

/** One end of a comparison: a snapshot, or (id null) the current index or a scan file. */
export interface SnapshotRef {
  id: number | null;
  time: string;
  root: string;
}

/** How a folder changed between the two ends. */
export type ChangeStatus = "grew" | "shrank" | "new" | "gone";

/** One folder's change, in both measures (deltas add up: a parent's holds its children's). */
export interface FolderChange {
  path: string;
  status: ChangeStatus;
  apparent_before: number;
  apparent_after: number;
  apparent_delta: number;
  disk_before: number;
  disk_after: number;
  disk_delta: number;
}

/** A large file the newer end holds and the older did not. */
export interface NewLargeFile {
  path: string;
  size: number;
  disk_size: number;
  modified: string;
}

/** What changed between two ends of one root: largest change on disk first. */
export interface ChangesResult {
  from: SnapshotRef;
  to: SnapshotRef;
  changes: FolderChange[];
  new_large_files: NewLargeFile[];
}

/** One end of a comparison as the page asks for it: a snapshot's id, or the current index. */
export type ChangePoint = number | "now";

/** The home's growth since the newest snapshot at least a day older than its newest. */
export interface GrowthSummary {
  /** The older snapshot's time; null when there are not two to compare. */
  since: string | null;
  root: string;
  disk_delta: number;
  folders: { path: string; disk_delta: number }[];
}

/** When a drive will be full at the pace its free space fell over the last 30 days. */
export interface DriveTrend {
  /** Null unless there are enough points and free space is falling. */
  days_until_full: number | null;
  points: number;
}

/** What `set_settings` takes: every field, camelCase. */
export interface SettingsArgs {
  largeFileMinMb: number;
  oldDownloadDays: number;
  exploreRoot: string;
  sizeMode: SizeMode;
  excludedFolders: string[];
}

/** Every backend command with the arguments the page sends and the value it answers. */
export interface CommandTable {
  get_system_info: { args: undefined; result: SystemInfo };
  get_drives: { args: undefined; result: DriveInfo[] };
  scan_categories: { args: { driveLetter: string }; result: CategoryInfo[] };
  find_large_files: { args: { dirPath: string; minSizeMb: number }; result: FileInfo[] };
  find_old_downloads: { args: { daysOld: number }; result: FileInfo[] };
  find_duplicates: { args: { dirPath: string }; result: DuplicateGroup[] };
  get_installed_apps: { args: undefined; result: AppInfo[] };
  uninstall_app: { args: { uninstallString: string; quiet: boolean }; result: null };
  clean_app_cache: { args: { paths: string[] }; result: PathsResult };
  delete_items: { args: { items: DeleteItem[] }; result: PathsResult };
  open_in_explorer: { args: { path: string }; result: null };
  get_temp_info: { args: undefined; result: TempInfo };
  preview_clean_temp: { args: undefined; result: CleanPlan };
  clean_temp_files: { args: { planId: number }; result: DeleteResult };
  get_recycle_bin_size: { args: undefined; result: RecycleBinInfo };
  preview_empty_trash: { args: undefined; result: CleanPlan };
  empty_recycle_bin: { args: { planId: number }; result: DeleteResult };
  start_explore: { args: { rootPath: string }; result: ExploreStatus };
  stop_explore: { args: undefined; result: ExploreStatus };
  get_explore_status: { args: undefined; result: ExploreStatus };
  list_explore_folder: {
    args: { path: string; sizeMode: SizeMode; offset: number; limit: number; depth: 1 | 2 };
    result: ExploreFolder;
  };
  trash_explore_item: { args: { path: string }; result: ExploreTrashResult };
  start_duplicates: { args: { rootPath: string; minSize: number }; result: DuplicatesStatus };
  stop_duplicates: { args: undefined; result: DuplicatesStatus };
  get_duplicates_status: { args: undefined; result: DuplicatesStatus };
  list_verified_duplicates: { args: undefined; result: VerifiedDuplicates };
  trash_verified_duplicates: { args: { paths: string[] }; result: PathsResult };
  get_settings: { args: undefined; result: Settings };
  set_settings: { args: SettingsArgs; result: Settings };
  exclude_folder: { args: { path: string }; result: Settings };
  include_folder: { args: { path: string }; result: Settings };
  list_snapshots: { args: { root?: string }; result: { snapshots: SnapshotRecord[] } };
  get_changes: {
    args: { root: string; from: ChangePoint; to: ChangePoint; depth?: number; folder?: string };
    result: ChangesResult;
  };
  get_growth_summary: { args: undefined; result: GrowthSummary };
  get_drive_trend: { args: { drive: string }; result: DriveTrend };
  forget_history: { args: undefined; result: Record<string, never> };
  get_history_notice: { args: undefined; result: { notice: string } };
  /** The host's file chooser for a scan file: the chosen file, or null when cancelled. */
  choose_scan_file: { args: undefined; result: { path: string | null } };
  /** Starts the explore job on a scan file in place of a build; answers its first status. */
  open_scan_file: { args: { path: string }; result: ExploreStatus };
}

/** The window event the host dispatches with a long job's status: detail {job, status}. */
export const JOB_EVENT = "cindral:job";

/** What the host pushes about each kind of long job while it runs, and once when it ends. */
export interface JobStatusTable {
  explore: ExploreStatus;
  duplicates: DuplicatesStatus;
}

export type CommandName = keyof CommandTable;
export type CommandArgs<K extends CommandName> = CommandTable[K]["args"];
export type CommandResult<K extends CommandName> = CommandTable[K]["result"];

/** How the page reaches the backend; the state holder takes one so tests can stand in for it. */
export type CallCommand = <K extends CommandName>(
  name: K,
  ...args: CommandArgs<K> extends undefined ? [] : [CommandArgs<K>]
) => Promise<CommandResult<K>>;
