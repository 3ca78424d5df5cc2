// The window's history commands: the snapshots of a root, what changed between two of them (or
// between one and the explore index at hand), the overview's growth line, a drive's trend, and
// forgetting it all. Every one opens the user's store for itself; its notices wait in the
// window's jobs until the page asks for them.
#include "commands/history.hpp"

#include "commands.hpp"
#include "core/drive_trend.hpp"
#include "core/json_args.hpp"
#include "core/path_text.hpp"
#include "core/timestamp.hpp"

#include <algorithm>
#include <utility>

namespace cindral::cmd {
namespace {

// Folders the overview names at most.
constexpr std::size_t kGrowthFolders = 5;
// Drive points are read from this many days back: 30 × 86400, so from 2,592,000 seconds before
// now.
constexpr std::int64_t kTrendDays = 30;

// The terminal passes no jobs, so there is nowhere to hold notices; null goes on to open_history,
// which then drops them.
HistoryNotes* notes_of(Jobs* jobs) {
  return jobs != nullptr ? jobs->history.get() : nullptr;
}

core::Result<core::HistoryStore> open_store(const Env& env, Jobs* jobs) {
  return open_history(env.places, notes_of(jobs));
}

// A clock given by the environment takes precedence over the system clock.
std::int64_t now_seconds(const Env& env) {
  return seconds_of(env.now ? env.now() : std::chrono::system_clock::now());
}

// A snapshot of `root`, by its id.
core::Result<ChangeSide> snapshot_side(const core::HistoryStore& store, std::int64_t id,
                                       const std::string& root) {
  auto tree = store.load(id);
  if (!tree) {
    return tree.error();
  }
  // The roots are compared as exact strings, so a snapshot of another folder is refused rather
  // than compared against this one.
  if (tree.value().root != root) {
    return core::fail("Snapshot " + std::to_string(id) + " is of " + tree.value().root +
                      ", not of " + root);
  }
  return ChangeSide{id, std::move(tree).value()};
}

// The window's explore index of `root`, whole, as it is now.
core::Result<ChangeSide> index_side(Jobs* jobs, const std::string& root, std::int64_t now) {
  // One text serves three cases: no window jobs, a job that holds nothing, and an index of another
  // root. Any other error of the job is passed on as it is.
  const std::string none = "No explore index of " + root;
  if (jobs == nullptr) {
    return core::fail(none);
  }
  auto held = jobs->explore.result();
  if (!held) {
    return core::fail(held.error().text == ExploreWork::kNothing ? none : held.error().text);
  }
  const auto& index = held.value().kept();
  if (index.root_path() != root) {
    return core::fail(none);
  }
  // Only a finished build is compared; a stopped one's tree lacks what it had not read yet.
  if (!index.complete()) {
    return core::fail("The explore index of " + root + " is incomplete: its build was stopped");
  }
  // No id: this side is the live index, not a snapshot.
  return ChangeSide{std::nullopt, whole_tree(index, now)};
}

// The store is opened only for a snapshot: two views of the index at hand need none.
core::Result<ChangeSide> side_of(const std::optional<std::int64_t>& point,
                                 std::optional<core::HistoryStore>& store, const Env& env,
                                 Jobs* jobs, const std::string& root) {
  // `store` is shared by both sides of get_changes, so it is opened at most once even when both
  // points are snapshots.
  if (!point) {
    return index_side(jobs, root, now_seconds(env));
  }
  if (!store) {
    auto opened = open_store(env, jobs);
    if (!opened) {
      return opened.error();
    }
    store.emplace(std::move(opened).value());
  }
  return snapshot_side(*store, *point, root);
}

// The newest snapshot of `snapshots` (newest first) at least a day older than the first.
std::optional<core::SnapshotInfo> day_before(const std::vector<core::SnapshotInfo>& snapshots) {
  if (snapshots.empty()) {
    return std::nullopt;
  }
  // The list is newest first, so the first match is the newest qualifying one. With times 200000,
  // 150000 and 100000, the cutoff is 113600, and 100000 is returned.
  const auto newest = snapshots.front().time;
  for (const auto& snapshot : snapshots) {
    if (snapshot.time <= newest - kSecondsPerDay) {
      return snapshot;
    }
  }
  return std::nullopt;
}

} // namespace

core::Status SnapshotPoint::read(const core::ArgSource& src, std::string_view key,
                                 std::optional<std::int64_t>& out) const {
  // A string must be "now", which resets `out` to mean the live index; any other string fails.
  // Every other value, a missing key included, goes to arg_u64_in, which accepts 1 up to
  // kMaxExactInteger.
  if (src.payload.is_object() && src.payload.contains(key) && src.payload[key].is_string()) {
    const auto& text = src.payload[key].get_ref<const std::string&>();
    if (text == "now") {
      out.reset();
      return core::Unit{};
    }
    return core::fail(core::invalid_arg_text(src.command, key,
                                             "invalid value: string `" + text +
                                                 "`, expected a snapshot id or \"now\""));
  }
  auto id = core::arg_u64_in(src, key, 1, core::kMaxExactInteger);
  if (!id) {
    return id.error();
  }
  out = static_cast<std::int64_t>(id.value());
  return core::Unit{};
}

Result<core::SnapshotList> list_snapshots(const ListSnapshotsArgs& args, const Env& env,
                                          Jobs* jobs) {
  auto store = open_store(env, jobs);
  if (!store) {
    return store.error();
  }
  auto found = store.value().snapshots(args.root);
  if (!found) {
    return found.error();
  }
  core::SnapshotList out;
  for (const auto& info : found.value()) {
    out.snapshots.push_back(snapshot_record(info));
  }
  return out;
}

Result<core::ChangesReport> get_changes(const GetChangesArgs& args, const Env& env, Jobs* jobs) {
  // The folder is checked before any store is opened. The root itself is accepted, as is anything
  // inside it.
  if (args.folder && *args.folder != args.root && !core::is_inside(args.root, *args.folder)) {
    return core::fail(*args.folder + " is not in " + args.root);
  }
  std::optional<core::HistoryStore> store;
  // Older is read first, so its error wins when both sides fail.
  auto older = side_of(args.from, store, env, jobs, args.root);
  if (!older) {
    return older.error();
  }
  auto newer = side_of(args.to, store, env, jobs, args.root);
  if (!newer) {
    return newer.error();
  }
  const auto depth = static_cast<std::uint32_t>(args.depth.value_or(kDefaultChangeDepth));
  return changes_report(older.value(), newer.value(), depth, args.folder.value_or(""));
}

Result<core::GrowthSummary> get_growth_summary(const Env& env, Jobs* jobs) {
  core::GrowthSummary out;
  out.root = env.places.home;
  // With no home folder, the summary is empty rather than an error; it is also empty when no
  // snapshot is a day older than the newest.
  if (out.root.empty()) {
    return out;
  }
  auto store = open_store(env, jobs);
  if (!store) {
    return store.error();
  }
  auto snapshots = store.value().snapshots(out.root);
  if (!snapshots) {
    return snapshots.error();
  }
  const auto older_info = day_before(snapshots.value());
  if (!older_info) {
    return out;
  }
  auto older = store.value().load(older_info->id);
  auto newer = store.value().load(snapshots.value().front().id);
  if (!older || !newer) {
    return !older ? older.error() : newer.error();
  }
  out.since = core::timestamp_text({older_info->time, 0});
  // The unsigned difference wraps when home shrank; the conversion to a signed value then gives
  // the negative delta.
  out.disk_delta = static_cast<std::int64_t>(newer.value().disk - older.value().disk);
  const auto changes = core::compare_trees(older.value(), newer.value(), 1);
  for (const auto& change : changes.changes) {
    // Only top-level folders that grew are kept. The cap takes the first five in compare_trees'
    // order, and the stable sort then orders just those five by growth, ties keeping that order.
    if (change.depth == 1 && change.disk_delta > 0 && out.folders.size() < kGrowthFolders) {
      out.folders.push_back({change.path, change.disk_delta});
    }
  }
  std::stable_sort(out.folders.begin(), out.folders.end(),
                   [](const auto& a, const auto& b) { return a.disk_delta > b.disk_delta; });
  return out;
}

Result<core::DriveTrend> get_drive_trend(const GetDriveTrendArgs& args, const Env& env,
                                         Jobs* jobs) {
  auto store = open_store(env, jobs);
  if (!store) {
    return store.error();
  }
  const auto now = now_seconds(env);
  auto points = store.value().drive_points(args.drive, now - kTrendDays * kSecondsPerDay);
  if (!points) {
    return points.error();
  }
  // The number of points is returned along with the estimate, so the page can tell how much data
  // it rests on.
  return core::DriveTrend{core::days_until_full(points.value(), now), points.value().size()};
}

Result<core::Empty> forget_history(const Env& env, Jobs* jobs) {
  auto store = open_store(env, jobs);
  if (!store) {
    return store.error();
  }
  auto forgotten = store.value().forget();
  if (!forgotten) {
    return forgotten.error();
  }
  return core::Empty{};
}

Result<core::HistoryNotice> get_history_notice(const Env& env, Jobs* jobs) {
  auto store = open_store(env, jobs);
  // Without jobs, the store's notice or the opening error is returned directly. With jobs, an
  // opening failure joins the notes (dropped if already told), and all pending notes are taken,
  // the notice open_history added included.
  if (jobs == nullptr) {
    return core::HistoryNotice{store ? store.value().notice() : store.error().text};
  }
  if (!store) {
    jobs->history->add(store.error().text);
  }
  return core::HistoryNotice{jobs->history->take()};
}

} // namespace cindral::cmd
