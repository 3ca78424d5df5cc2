// `cindral-cli explore DIR ...`: builds the explore index of DIR, then writes the largest folders
// as a tree for a reader, or every entry as JSON or CSV for a script, and ncdu's export if asked.
// The reports walk the index with an explicit stack: a tree can be deeper than the call stack
// allows, and an index of a million entries must stream out without a second copy in memory.
#include "cli/history_run.hpp"
#include "cli/human_size.hpp"
#include "cli/index_view.hpp"
#include "cli/interrupt_watch.hpp"
#include "cli/long_run.hpp"
#include "cli/ncdu_export.hpp"
#include "core/os_error.hpp"
#include "core/path_text.hpp"
#include "core/timestamp.hpp"
#include "core/utf8_text.hpp"
#include "platform/environment.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

namespace cindral::cli {
namespace {

using core::EntryId;
using core::fail;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr unsigned kMaxDepth = 100000;
constexpr unsigned kMaxCount = 1000000;

struct ExploreOptions {
  std::string dir;
  unsigned depth = 3;  // folder levels shown below the root
  unsigned count = 10; // largest child folders shown per folder
  SizeMode mode = SizeMode::Disk;
  ReportForm form = ReportForm::Text;
  std::optional<std::string> ncdu_file; // "-" writes the export to stdout instead of a tree
  bool record = false;                  // a complete build is kept in the history
};

constexpr std::array<std::string_view, 3> kValued = {"--depth", "--count", "--export-ncdu"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kPairs = {
    {{"--apparent", "--disk"}, {"--record", "--record"}}};

// A number option's value into `out`, when it was given.
core::Status read_number(const RunOptions& words, std::string_view name, unsigned least,
                         unsigned most, unsigned& out) {
  const auto given = words.values.find(name);
  if (given == words.values.end()) {
    return core::Unit{};
  }
  auto number = read_whole(name, given->second, least, most);
  if (!number) {
    return number.error();
  }
  out = static_cast<unsigned>(number.value());
  return core::Unit{};
}

core::Result<ExploreOptions> parse_options(std::span<const std::string_view> args) {
  auto words = read_run_options(args, {kValued, kPairs});
  if (!words) {
    return words.error();
  }
  const auto& w = words.value();
  ExploreOptions options;
  options.dir = w.dir;
  options.form = w.form;
  if (auto depth = read_number(w, "--depth", 0, kMaxDepth, options.depth); !depth) {
    return depth.error();
  }
  if (auto count = read_number(w, "--count", 1, kMaxCount, options.count); !count) {
    return count.error();
  }
  if (const auto mode = w.flags.find("--apparent"); mode != w.flags.end()) {
    options.mode = mode->second == "--apparent" ? SizeMode::Apparent : SizeMode::Disk;
  }
  options.record = w.flags.count("--record") > 0;
  if (const auto ncdu = w.values.find("--export-ncdu"); ncdu != w.values.end()) {
    if (ncdu->second.empty()) {
      return fail("--export-ncdu needs a file name");
    }
    options.ncdu_file = std::string(ncdu->second);
  }
  const bool shaped = w.values.count("--depth") + w.values.count("--count") > 0;
  if (options.form != ReportForm::Text && shaped) {
    return fail("--depth and --count shape the tree; --json and --csv write every entry");
  }
  if (options.ncdu_file == "-" && options.form != ReportForm::Text) {
    return fail("--export-ncdu - takes stdout, which --json or --csv would also write");
  }
  return options;
}

// The tree: one line per folder, size first, names indented two spaces a level, largest first;
// folders past `count` are summed on one "(N more folders)" line. Marks follow in brackets.

std::string size_column(std::uint64_t bytes) {
  std::array<char, 48> text{};
  std::snprintf(text.data(), text.size(), "%10s  ", human_size(bytes).c_str());
  return text.data();
}

struct TreeLine {
  EntryId id = core::kNoEntry; // kNoEntry: the summary of folders past the count
  unsigned level = 0;
  std::uint64_t more = 0;
  std::uint64_t more_size = 0;
};

void print_line(std::ostream& out, const core::ExploreIndex& index, const TreeLine& line,
                SizeMode mode) {
  const std::string indent(static_cast<std::size_t>(line.level) * 2, ' ');
  if (line.id == core::kNoEntry) {
    out << size_column(line.more_size) << indent << "(" << line.more << " more folder"
        << (line.more == 1 ? "" : "s") << ")\n";
    return;
  }
  const auto& entry = index.entry(line.id);
  out << size_column(size_in_mode(entry, mode)) << indent
      << display_text(line.id == index.root() ? index.root_path() : index.name(line.id));
  const auto note = note_text(entry);
  if (!note.empty()) {
    out << "  [" << note << "]";
  }
  out << "\n";
}

void push_children(std::vector<TreeLine>& stack, const core::ExploreIndex& index,
                   const TreeLine& parent, const ExploreOptions& shape) {
  const auto children = children_largest_first(index, parent.id, shape.mode, true);
  const std::size_t shown = std::min<std::size_t>(children.size(), shape.count);
  if (shown < children.size()) {
    TreeLine more{core::kNoEntry, parent.level + 1, children.size() - shown, 0};
    for (std::size_t i = shown; i < children.size(); ++i) {
      more.more_size += size_in_mode(index.entry(children[i]), shape.mode);
    }
    stack.push_back(more);
  }
  for (std::size_t i = shown; i > 0; --i) {
    stack.push_back({children[i - 1], parent.level + 1});
  }
}

void print_tree(std::ostream& out, const core::ExploreIndex& index, const ExploreOptions& shape) {
  std::vector<TreeLine> stack = {{index.root(), 0}};
  while (!stack.empty()) {
    const TreeLine line = stack.back();
    stack.pop_back();
    print_line(out, index, line, shape.mode);
    if (line.id != core::kNoEntry && line.level < shape.depth) {
      push_children(stack, index, line, shape);
    }
  }
  if (!index.complete()) {
    out << "Incomplete: stopped before every folder was read; folders marked [not read] hold "
           "more than is counted.\n";
  }
}

// The script forms: every entry, parents before children, children largest first by `mode`, each
// with its full path.
template <class Visit>
void each_entry(const core::ExploreIndex& index, SizeMode mode, Visit visit) {
  std::vector<std::pair<EntryId, std::size_t>> stack = {{index.root(), 0}};
  std::vector<std::string> paths; // paths[level]: the path of the entry last met at that level
  while (!stack.empty()) {
    const auto [id, level] = stack.back();
    stack.pop_back();
    paths.resize(level + 1);
    paths[level] =
        level == 0 ? index.root_path() : core::join_path(paths[level - 1], index.name(id));
    visit(id, paths[level]);
    const auto children = children_largest_first(index, id, mode, false);
    for (std::size_t i = children.size(); i > 0; --i) {
      stack.emplace_back(children[i - 1], level + 1);
    }
  }
}

std::string modified_text(const core::IndexEntry& entry) {
  return core::timestamp_text(core::FileTime{entry.modified, 0});
}

// {"root", "complete", "entries": [{path, kind, size, disk_size, items, modified, note}...]}
void write_json(std::ostream& out, const core::ExploreIndex& index, SizeMode mode) {
  JsonRecords records(out, {{"root", index.root_path()}, {"complete", index.complete()}},
                      "entries");
  each_entry(index, mode, [&](EntryId id, const std::string& path) {
    const auto& entry = index.entry(id);
    core::OrderedJson record = {{"path", path},
                                {"kind", kind_text(entry.kind)},
                                {"size", std::uint64_t{entry.size}}, // packed: by value
                                {"disk_size", std::uint64_t{entry.disk}},
                                {"items", items_of(index, id)},
                                {"modified", modified_text(entry)},
                                {"note", note_text(entry)}};
    add_path_hex(record, path);
    records.add(record);
  });
  records.end();
}

// The same entries as CSV under a header line, RFC 4180, one record a line ending in LF.
void write_csv(std::ostream& out, const core::ExploreIndex& index, SizeMode mode) {
  out << "path,kind,size,disk_size,items,modified,note,path_hex\n";
  each_entry(index, mode, [&](EntryId id, const std::string& path) {
    const auto& entry = index.entry(id);
    out << csv_path(path) << ',' << kind_text(entry.kind) << ',' << entry.size << ',' << entry.disk
        << ',' << items_of(index, id) << ',' << modified_text(entry) << ','
        << csv_field(note_text(entry)) << ',' << path_hex(path) << "\n";
  });
}

void draw_progress(const core::IndexProgress& progress) {
  std::cerr << "\r\033[Kexploring: " << progress.entries.load() << " entries, "
            << human_size(progress.bytes.load()) << ", " << progress.folders_queued.load()
            << " folders queued" << std::flush;
}

} // namespace

core::Result<core::ExploreIndex> build_explored(const std::string& dir) {
  core::IndexProgress progress;
  core::IndexBuildOptions options;
  options.threads = 2;
  options.excluded = platform::make_env().excluded->identities(); // shown, never entered
  std::optional<core::Result<core::ExploreIndex>> built;
  watched(
      progress.stop, [&progress] { draw_progress(progress); },
      [&] { built = core::build_index(dir, options, progress); });
  return *std::move(built);
}

namespace {

int write_export(const std::string& file, const core::ExploreIndex& index) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  if (file == "-") {
    write_ncdu(std::cout, index, now);
    std::cout.flush();
    return std::cout ? kExitOk : kExitFailed;
  }
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) {
    write_ncdu(out, index, now);
    out.close();
  }
  if (!out) {
    const int error = errno != 0 ? errno : EIO;
    std::cerr << "Cannot write " << file << ": " << core::os_error_reason(error) << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

void write_report(const ExploreOptions& options, const core::ExploreIndex& index) {
  switch (options.form) {
  case ReportForm::Json:
    write_json(std::cout, index, options.mode);
    break;
  case ReportForm::Csv:
    write_csv(std::cout, index, options.mode);
    break;
  case ReportForm::Text:
    if (options.ncdu_file != "-") {
      print_tree(std::cout, index, options);
    }
    break;
  }
  std::cout.flush();
}

} // namespace

// Exit status: 0 done, 1 DIR could not be explored or the export not written, 2 bad options, 130
// stopped by Ctrl+C (what was found is still written, marked incomplete).
int run_explore(std::span<const std::string_view> args) {
  auto options = parse_options(args);
  if (!options) {
    return usage_error("explore", options.error());
  }
  const auto& o = options.value();
  auto index = build_explored(o.dir);
  if (!index) {
    std::cerr << "Cannot explore " << o.dir << ": " << index.error().text << "\n";
    return kExitFailed;
  }
  int status = kExitOk;
  // Kept before the report is written: a reader who stops the report keeps the snapshot.
  if (o.record && !record_explored(index.value(), o.dir) && index.value().complete()) {
    status = kExitFailed;
  }
  if (status == kExitOk && o.ncdu_file) {
    status = write_export(*o.ncdu_file, index.value());
  }
  write_report(o, index.value());
  if (status == kExitOk && !std::cout) {
    std::cerr << "cindral-cli explore: writing the report failed\n";
    status = kExitFailed;
  }
  if (status == kExitOk && !index.value().complete()) {
    status = kExitInterrupted;
  }
  return status;
}

std::string_view explore_usage() {
  return "       cindral-cli explore DIR [--depth N] [--count N] [--apparent|--disk]\n"
         "                           [--json|--csv] [--export-ncdu FILE] [--record]\n";
}

std::string_view explore_help() {
  return "`explore` reads everything below DIR (Ctrl+C stops it and keeps what was found) and\n"
         "prints the largest folders as a tree: --depth levels (default 3), the --count largest\n"
         "folders in each (default 10), sized by disk usage (--disk, default) or apparent size\n"
         "(--apparent). --json or --csv write every entry instead (a path that is not UTF-8\n"
         "also carries its bytes in hex, path_hex); --export-ncdu FILE also writes ncdu's export\n"
         "format (FILE - writes it to stdout in place of the tree); --record keeps a complete\n"
         "build in the history (see `history` and `changes`). A stopped explore still writes\n"
         "what it found, marked incomplete, records nothing, and exits with status 130.\n";
}

} // namespace cindral::cli
