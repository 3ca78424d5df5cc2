// `cindral-cli history [DIR] [--json]` and `cindral-cli changes DIR [--from WHEN] [--to WHEN]
// [--depth N] [--json|--csv]`: the snapshots the history keeps, and what changed between two
// points of one folder. The store is the window's (commands/history.hpp); a point is a snapshot
// picked by id, date or age, a fresh build (kept as a snapshot too), or an ncdu export file.
#include "cli/history_run.hpp"

#include "cli/human_size.hpp"
#include "cli/interrupt_watch.hpp"
#include "cli/long_run.hpp"
#include "cli/report_text.hpp"
#include "commands/history.hpp"
#include "core/json_out.hpp"
#include "core/ncdu_import.hpp"
#include "core/path_text.hpp"
#include "core/timestamp.hpp"
#include "platform/environment.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

namespace cindral::cli {
namespace {

using core::fail;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr std::uint64_t kMostDaysAgo = 100000;

// Wall-clock seconds through cmd::seconds_of. They are the record time of a fresh build and the
// "now" behind the Nd and default --from limits.
std::int64_t clock_now() {
  return cmd::seconds_of(std::chrono::system_clock::now());
}

// The store, its notice told on stderr.
core::Result<core::HistoryStore> open_store() {
  // The store opens in the platform's places. A notice it carries goes to stderr, but the open
  // still succeeds and the store is returned.
  auto store = cmd::open_history(platform::make_env().places, nullptr);
  if (store && !store.value().notice().empty()) {
    std::cerr << store.value().notice() << "\n";
  }
  return store;
}

// `history`

struct HistoryOptions {
  std::optional<std::string> dir;
  bool json = false;
};

// The word "--" ends the options, so a DIR starting with '-' can follow it, and a lone "-" counts
// as DIR. Only one DIR is allowed, and an empty one is refused. DIR passes through history_root so
// it matches the roots the store keeps. For example, `history -- --json` lists the folder named
// "--json".
core::Result<HistoryOptions> history_options(std::span<const std::string_view> args) {
  HistoryOptions options;
  bool ended = false;
  for (const auto word : args) {
    if (!ended && word == "--") {
      ended = true;
    } else if (!ended && word == "--json") {
      options.json = true;
    } else if (!ended && word.starts_with("-") && word != "-") {
      return fail("unknown option " + std::string(word));
    } else if (options.dir) {
      return fail("one DIR only, not also `" + std::string(word) + "`");
    } else if (word.empty()) {
      return fail("DIR is empty");
    } else {
      options.dir = history_root(std::string(word));
    }
  }
  return options;
}

// The fixed columns go through snprintf, and the root is written after them. Its length therefore
// never meets the 96-byte buffer.
void print_snapshots(const core::SnapshotList& list) {
  if (list.snapshots.empty()) {
    std::cout << "No snapshots kept yet (cindral-cli explore DIR --record keeps one).\n";
    return;
  }
  std::cout << "    id  time                       disk    apparent     entries  folder\n";
  for (const auto& s : list.snapshots) {
    std::array<char, 96> line{};
    std::snprintf(line.data(), line.size(), "%6lld  %-19s  %10s  %10s  %10llu  ",
                  static_cast<long long>(s.id), s.time.c_str(), human_size(s.disk).c_str(),
                  human_size(s.apparent).c_str(), static_cast<unsigned long long>(s.entries));
    std::cout << line.data() << display_text(s.root) << "\n";
  }
}

// `changes`

constexpr std::array<std::string_view, 3> kChangeValued = {"--from", "--to", "--depth"};

struct Point {
  std::optional<std::int64_t> id;
  std::string text; // as given, for messages
};

// Empty text is not digits, so "" is never read as a snapshot id or a day count.
bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Seconds since 1970 of the day after a YYYY-MM-DD date (UTC), or nothing for another text.
std::optional<std::int64_t> end_of_date(std::string_view text) {
  // Only the exact YYYY-MM-DD shape passes. A day the calendar lacks fails date.ok(), so resolve
  // then tries that text as an export file name.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !all_digits(text.substr(0, 4)) ||
      !all_digits(text.substr(5, 2)) || !all_digits(text.substr(8, 2))) {
    return std::nullopt;
  }
  const int year = std::stoi(std::string(text.substr(0, 4)));
  const unsigned month = std::stoul(std::string(text.substr(5, 2)));
  const unsigned day = std::stoul(std::string(text.substr(8, 2)));
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                         std::chrono::day{day}};
  if (!date.ok()) {
    return std::nullopt;
  }
  // Days since 1970 of the date, plus one, gives the midnight that ends it. newest_before's strict
  // < then takes any snapshot from that whole day or earlier.
  const auto days = std::chrono::sys_days(date).time_since_epoch().count();
  return (static_cast<std::int64_t>(days) + 1) * cmd::kSecondsPerDay;
}

// N of "Nd", or nothing for another text.
std::optional<std::uint64_t> days_ago(std::string_view text) {
  // "7d" gives 7. "d" is too short, and "x7d" fails all_digits. A count above kMostDaysAgo makes
  // read_whole fail, which becomes nothing here, so resolve treats such text as a file name.
  if (text.size() < 2 || text.back() != 'd' || !all_digits(text.substr(0, text.size() - 1))) {
    return std::nullopt;
  }
  auto days = read_whole("--from/--to", text.substr(0, text.size() - 1), 0, kMostDaysAgo);
  return days ? std::optional(days.value()) : std::nullopt;
}

// Where a comparison's points come from: the store (opened when first needed) and the folder.
class Points {
public:
  // root_ must already be normalised by history_root, since load compares stored roots with it
  // byte for byte.
  explicit Points(std::string root) : root_(std::move(root)) {}

  core::Result<cmd::ChangeSide> resolve(std::string_view when);
  core::Result<cmd::ChangeSide> default_from();
  const std::string& root() const { return root_; }

private:
  core::Result<core::HistoryStore*> store();
  core::Result<std::vector<core::SnapshotInfo>> snapshots();
  core::Result<cmd::ChangeSide> load(std::int64_t id);
  // The newest snapshot taken before `limit` (seconds since 1970), or `missing`.
  core::Result<cmd::ChangeSide> newest_before(std::int64_t limit, const std::string& missing);
  core::Result<cmd::ChangeSide> fresh_build();
  core::Result<cmd::ChangeSide> export_file(const std::string& file);

  std::string root_;
  // Empty until store() first opens it; a failed open leaves it empty and is tried again on the
  // next call. An export-file or date-free "now" comparison opens it only when it must read or
  // record.
  std::optional<core::HistoryStore> store_;
};

// The pointer is into store_ and lives as long as this Points.
core::Result<core::HistoryStore*> Points::store() {
  if (!store_) {
    auto opened = open_store();
    if (!opened) {
      return opened.error();
    }
    store_.emplace(std::move(opened).value());
  }
  return &*store_;
}

core::Result<std::vector<core::SnapshotInfo>> Points::snapshots() {
  auto store = this->store();
  if (!store) {
    return store.error();
  }
  return store.value()->snapshots(root_);
}

core::Result<cmd::ChangeSide> Points::load(std::int64_t id) {
  auto store = this->store();
  if (!store) {
    return store.error();
  }
  auto tree = store.value()->load(id);
  if (!tree) {
    return tree.error();
  }
  // A snapshot id of another folder is refused rather than compared against this one.
  if (tree.value().root != root_) {
    return fail("snapshot " + std::to_string(id) + " is of " + tree.value().root + ", not of " +
                root_);
  }
  return cmd::ChangeSide{id, std::move(tree).value()};
}

core::Result<cmd::ChangeSide> Points::newest_before(std::int64_t limit,
                                                    const std::string& missing) {
  auto found = snapshots();
  if (!found) {
    return found.error();
  }
  for (const auto& snapshot : found.value()) { // newest first
    if (snapshot.time < limit) {
      return load(snapshot.id);
    }
  }
  return fail(missing);
}

// The list is newest first, so the first snapshot at least a day old is the newest such one. For
// example, with snapshots 2 h and 30 h old, the 30 h one is picked; with only 2 h and 5 h ones,
// list.back(), the 5 h one, is.
core::Result<cmd::ChangeSide> Points::default_from() {
  auto found = snapshots();
  if (!found) {
    return found.error();
  }
  const auto& list = found.value();
  if (list.empty()) {
    return fail("no snapshot of " + root_ + " is kept yet; `cindral-cli explore " + root_ +
                " --record` keeps one");
  }
  const auto day_ago = clock_now() - cmd::kSecondsPerDay;
  for (const auto& snapshot : list) {
    if (snapshot.time <= day_ago) {
      return load(snapshot.id);
    }
  }
  return load(list.back().id); // none a day old: the oldest
}

// A build of the folder now, kept as a snapshot; a build that cannot be kept is still compared.
core::Result<cmd::ChangeSide> Points::fresh_build() {
  auto index = build_explored(root_);
  if (!index) {
    return fail("cannot explore " + root_ + ": " + index.error().text);
  }
  // A stopped build is neither kept nor compared. failed() matches this exact text to exit with
  // kExitInterrupted, so the two strings must stay identical.
  if (!index.value().complete()) {
    return fail("not recorded: the build was stopped");
  }
  const auto now = clock_now();
  // A store that cannot be opened or written only costs the snapshot. The comparison still goes on
  // with the build in memory, without an id.
  if (auto store = this->store(); !store) {
    std::cerr << "not recorded: " << store.error().text << "\n";
  } else if (auto kept = cmd::record_index(*store.value(), index.value(), now, root_); !kept) {
    std::cerr << "not recorded: " << kept.error().text << "\n";
  }
  return cmd::ChangeSide{std::nullopt, cmd::whole_tree(index.value(), now)};
}

core::Result<cmd::ChangeSide> Points::export_file(const std::string& file) {
  auto imported = core::import_ncdu(file);
  if (!imported) {
    return imported.error();
  }
  // The side's time is the one the export itself carries, not the time of import.
  return cmd::ChangeSide{std::nullopt,
                         cmd::whole_tree(imported.value().index, imported.value().time)};
}

// Forms are tried in this order: now, Nd, date, id, then file name. A file literally named like
// one of the earlier forms needs a path that breaks the pattern, such as "./7d".
core::Result<cmd::ChangeSide> Points::resolve(std::string_view when) {
  const std::string text(when);
  if (when == "now") {
    return fresh_build();
  }
  if (const auto days = days_ago(when)) {
    // The +1 turns the strict < of newest_before into "at least N days old". For example, N=0
    // gives a limit of now+1, so the newest snapshot up to now qualifies.
    const auto limit = clock_now() - static_cast<std::int64_t>(*days) * cmd::kSecondsPerDay + 1;
    return newest_before(limit, "no snapshot of " + root_ + " is " + std::to_string(*days) +
                                    " days old or older");
  }
  if (const auto end = end_of_date(when)) {
    return newest_before(*end, "no snapshot of " + root_ + " was taken on or before " + text);
  }
  if (all_digits(when)) {
    // Zero is refused as an id; any other all-digit text is loaded and checked against root_.
    auto id = read_whole("--from/--to", when, 1, INT64_MAX);
    if (!id) {
      return id.error();
    }
    return load(static_cast<std::int64_t>(id.value()));
  }
  return export_file(text);
}

// The report: a signed size, a table for a reader, CSV for a script.

std::string signed_size(std::int64_t bytes) {
  // The magnitude is negated in unsigned arithmetic, so the most negative int64 still yields 2^63
  // instead of overflowing. Zero prints with "+".
  const auto magnitude =
      bytes < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(bytes) : std::uint64_t(bytes);
  return (bytes < 0 ? "-" : "+") + human_size(magnitude);
}

// "snapshot 3 (time)", or what was given for a point without one: "now (time)", a file's name.
std::string end_text(const core::ChangeEnd& end, std::string_view given) {
  // The given text shows only for a side without an id, a fresh build or a file. default_from
  // always loads by id, so the empty "from" passed for it is never printed.
  const std::string what = end.id ? "snapshot " + std::to_string(*end.id) : display_text(given);
  return what + " (" + end.time + ")";
}

void print_changes(const core::ChangesReport& report, std::string_view from, std::string_view to) {
  std::cout << "Changes in " << display_text(report.to.root) << "\n  from "
            << end_text(report.from, from) << "\n  to   " << end_text(report.to, to) << "\n\n";
  if (report.changes.empty()) {
    std::cout << "No folder changed.\n";
  } else {
    std::cout << "      disk    apparent  status  folder\n";
  }
  for (const auto& change : report.changes) {
    std::array<char, 64> line{};
    std::snprintf(line.data(), line.size(), "%10s  %10s  %-6s  ",
                  signed_size(change.disk_delta).c_str(),
                  signed_size(change.apparent_delta).c_str(), change.status.c_str());
    std::cout << line.data() << display_text(change.path) << "\n";
  }
  if (!report.new_large_files.empty()) {
    std::cout << "\nNew large files:\n";
  }
  for (const auto& file : report.new_large_files) {
    std::array<char, 64> line{};
    std::snprintf(line.data(), line.size(), "%10s  %-19s  ", human_size(file.disk_size).c_str(),
                  file.modified.c_str());
    std::cout << line.data() << display_text(file.path) << "\n";
  }
}

// Deltas here are raw signed byte counts, not human sizes. csv_path quotes the path as needed, and
// path_hex carries its bytes when it is not UTF-8.
void write_changes_csv(const core::ChangesReport& report) {
  std::cout << "path,status,apparent_before,apparent_after,apparent_delta,disk_before,disk_after,"
               "disk_delta,path_hex\n";
  for (const auto& c : report.changes) {
    std::cout << csv_path(c.path) << ',' << c.status << ',' << c.apparent_before << ','
              << c.apparent_after << ',' << c.apparent_delta << ',' << c.disk_before << ','
              << c.disk_after << ',' << c.disk_delta << ',' << path_hex(c.path) << "\n";
  }
}

struct ChangeOptions {
  std::string root;
  std::optional<std::string_view> from;
  std::string_view to = "now";
  std::uint32_t depth = cmd::kDefaultChangeDepth;
  ReportForm form = ReportForm::Text;
};

core::Result<ChangeOptions> change_options(std::span<const std::string_view> args) {
  auto words = read_run_options(args, {kChangeValued, {}});
  if (!words) {
    return words.error();
  }
  const auto& w = words.value();
  ChangeOptions options;
  options.root = history_root(w.dir);
  options.form = w.form;
  // Any valued option given without a value is refused before use. Without this, an empty --to
  // could reach resolve and be read as a file name.
  for (const auto& [name, value] : w.values) {
    if (value.empty()) {
      return fail(std::string(name) + " needs a value");
    }
  }
  if (const auto from = w.values.find("--from"); from != w.values.end()) {
    options.from = from->second;
  }
  if (const auto to = w.values.find("--to"); to != w.values.end()) {
    options.to = to->second;
  }
  if (const auto depth = w.values.find("--depth"); depth != w.values.end()) {
    // The range 0 to kMaxChangeDepth is checked before narrowing to 32 bits.
    auto n = read_whole("--depth", depth->second, 0, cmd::kMaxChangeDepth);
    if (!n) {
      return n.error();
    }
    options.depth = static_cast<std::uint32_t>(n.value());
  }
  return options;
}

// Exit status comes from the message text. Only the stopped-build error from fresh_build maps to
// kExitInterrupted; all others map to kExitFailed.
int failed(const core::Error& error) {
  std::cerr << "cindral-cli changes: " << error.text << "\n";
  return error.text == "not recorded: the build was stopped" ? kExitInterrupted : kExitFailed;
}

} // namespace

// The path is made absolute and lexically normal, with trailing separators trimmed, so "a/../b/"
// and "b" name one root. On Windows it passes through u8path so UTF-8 text keeps its characters.
// If absolute fails, dir is returned unchanged.
std::string history_root(const std::string& dir) {
  std::error_code error;
#ifdef _WIN32
  const auto absolute = std::filesystem::absolute(std::filesystem::u8path(dir), error);
  const auto normal = absolute.lexically_normal().u8string();
  const std::string text(normal.begin(), normal.end());
#else
  const auto absolute = std::filesystem::absolute(std::filesystem::path(dir), error);
  const std::string text = absolute.lexically_normal().string();
#endif
  return error ? dir : std::string(core::without_trailing_separators(text));
}

// Each failure is told on stderr and gives false. run_explore counts false as a failure only when
// the index is complete, since a stopped build is already reported as interrupted.
bool record_explored(const core::ExploreIndex& index, const std::string& dir) {
  if (!index.complete()) {
    std::cerr << "not recorded: the build was stopped\n";
    return false;
  }
  auto store = open_store();
  if (!store) {
    std::cerr << "not recorded: " << store.error().text << "\n";
    return false;
  }
  auto kept = cmd::record_index(store.value(), index, clock_now(), history_root(dir));
  if (!kept) {
    std::cerr << "not recorded: " << kept.error().text << "\n";
    return false;
  }
  return true;
}

int run_history(std::span<const std::string_view> args) {
  auto options = history_options(args);
  if (!options) {
    return usage_error("history", options.error());
  }
  auto store = open_store();
  if (!store) {
    std::cerr << "cindral-cli history: " << store.error().text << "\n";
    return kExitFailed;
  }
  // With no DIR the optional is empty and snapshots of every folder are listed.
  auto found = store.value().snapshots(options.value().dir);
  if (!found) {
    std::cerr << "cindral-cli history: " << found.error().text << "\n";
    return kExitFailed;
  }
  core::SnapshotList list;
  for (const auto& info : found.value()) {
    list.snapshots.push_back(cmd::snapshot_record(info));
  }
  if (options.value().json) {
    std::cout << core::to_json_text(list) << "\n";
  } else {
    print_snapshots(list);
  }
  // A failed flush, such as a closed pipe, turns the listing into a failure status.
  return std::cout.flush() ? kExitOk : kExitFailed;
}

int run_changes(std::span<const std::string_view> args) {
  auto options = change_options(args);
  if (!options) {
    return usage_error("changes", options.error());
  }
  const auto& o = options.value();
  Points points(o.root);
  // The older point first: a fresh build kept as the newer one is never its own "before".
  auto from = o.from ? points.resolve(*o.from) : points.default_from();
  if (!from) {
    return failed(from.error());
  }
  auto to = points.resolve(o.to);
  if (!to) {
    return failed(to.error());
  }
  // o.depth limits how many folder levels below the root the report walks.
  const auto report = cmd::changes_report(from.value(), to.value(), o.depth);
  switch (o.form) {
  case ReportForm::Json:
    std::cout << core::to_json_text(report) << "\n";
    break;
  case ReportForm::Csv:
    write_changes_csv(report);
    break;
  case ReportForm::Text:
    print_changes(report, o.from.value_or(""), o.to);
    break;
  }
  return std::cout.flush() ? kExitOk : kExitFailed;
}

std::string_view history_usage() {
  return "       cindral-cli history [DIR] [--json]\n"
         "       cindral-cli changes DIR [--from WHEN] [--to WHEN] [--depth N] [--json|--csv]\n";
}

// This text describes resolve and default_from; a change to either must be matched here.
std::string_view history_help() {
  return "`history` lists the snapshots kept of explored folders (of DIR alone when given), "
         "newest\n"
         "first; `explore DIR --record` and every complete build in the window keep one.\n"
         "`changes` tells what grew or shrank in DIR between two points, largest disk change\n"
         "first, down to --depth folder levels (default 3), and the new files of 50 MB or more.\n"
         "WHEN is a snapshot id, a date YYYY-MM-DD (UTC; the newest snapshot of that day or\n"
         "before), Nd (the newest snapshot at least N days old), now (a fresh build, kept as a\n"
         "snapshot) or an ncdu export file (ncdu -o, gdu -o or --export-ncdu; gzip accepted). By\n"
         "default --from is the newest snapshot a day old or older (else the oldest), --to now.\n";
}

} // namespace cindral::cli
