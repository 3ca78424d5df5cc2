// The reports walk the index with an explicit stack: a tree can be deeper than the call stack
// allows, and an index of a million entries must stream out without a second copy in memory.
#include "cli/explore_report.hpp"

#include "cli/human_size.hpp"
#include "cli/index_view.hpp"
#include "cli/report_text.hpp"
#include "core/json_out.hpp"
#include "core/path_text.hpp"
#include "core/timestamp.hpp"
#include "core/utf8_text.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace cindral::cli {
namespace {

using core::EntryId;

// Right-aligns the size in 10 columns followed by two spaces; a longer text simply widens the
// column, up to what the 48-byte buffer holds.
std::string size_column(std::uint64_t bytes) {
  char text[48];
  std::snprintf(text, sizeof text, "%10s  ", human_size(bytes).c_str());
  return text;
}

// A line with kNoEntry summarizes the children past the count: `more` is how many there are and
// `more_size` their summed size.
struct TreeLine {
  EntryId id = core::kNoEntry; // kNoEntry: the summary of folders past the count
  unsigned level = 0;
  std::uint64_t more = 0;
  std::uint64_t more_size = 0;
};

void print_line(std::ostream& out, const core::ExploreIndex& index, const TreeLine& line,
                SizeMode mode) {
  // Two spaces per level below the root.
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

// Pushes onto a stack that pops last-in first. The "more" summary is pushed first so it prints
// after the shown children and their subtrees. The shown children are pushed in reverse so the
// largest prints first. With 12 children and count 10: 10 lines, then "(2 more folders)" carrying
// the size of the other two.
void push_children(std::vector<TreeLine>& stack, const core::ExploreIndex& index,
                   const TreeLine& parent, const TreeShape& shape) {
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

// Entries in the order the JSON and CSV write them, each with its full path.
template <class Visit>
void each_entry(const core::ExploreIndex& index, SizeMode mode, Visit visit) {
  // Depth-first, parent before children. Because of that order, paths[level - 1] still holds the
  // parent's path when a child is popped. resize drops the paths of deeper levels left over from a
  // previous branch.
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

// The index keeps whole seconds, so the fractional part is 0.
std::string modified_text(const core::IndexEntry& entry) {
  return core::timestamp_text(core::FileTime{entry.modified, 0});
}

} // namespace

// Children are pushed only while level < depth, so depth 0 prints just the root. "more" lines are
// never expanded.
void print_tree(std::ostream& out, const core::ExploreIndex& index, const TreeShape& shape) {
  std::vector<TreeLine> stack = {{index.root(), 0}};
  while (!stack.empty()) {
    const TreeLine line = stack.back();
    stack.pop_back();
    print_line(out, index, line, shape.mode);
    if (line.id != core::kNoEntry && line.level < shape.depth) {
      push_children(stack, index, line, shape);
    }
  }
  // Printed after the tree so the warning ends the report.
  if (!index.complete()) {
    out << "Incomplete: stopped before every folder was read; folders marked [not read] hold "
           "more than is counted.\n";
  }
}

// The header is written by hand and each entry as one compact record on its own line. Only the
// first record is preceded by a bare "\n", which avoids a trailing comma.
void write_json(std::ostream& out, const core::ExploreIndex& index, SizeMode mode) {
  out << "{\"root\":" << core::dump_compact(index.root_path())
      << ",\"complete\":" << (index.complete() ? "true" : "false") << ",\"entries\":[";
  bool first = true;
  each_entry(index, mode, [&](EntryId id, const std::string& path) {
    const auto& entry = index.entry(id);
    core::OrderedJson record = {{"path", path},
                                {"kind", kind_text(entry.kind)},
                                {"size", std::uint64_t{entry.size}}, // packed: by value
                                {"disk_size", std::uint64_t{entry.disk}},
                                {"items", items_of(index, id)},
                                {"modified", modified_text(entry)},
                                {"note", note_text(entry)}};
    // For a path that is not UTF-8, path_hex carries its exact bytes.
    if (!is_utf8(path)) {
      record["path_hex"] = hex_bytes(path);
    }
    out << (first ? "\n" : ",\n") << core::dump_compact(record);
    first = false;
  });
  out << "\n]}\n";
}

// One row per entry in the same order as the JSON. A non-UTF-8 path is written lossily, with its
// exact bytes in path_hex; note is passed through csv_field as well.
void write_csv(std::ostream& out, const core::ExploreIndex& index, SizeMode mode) {
  out << "path,kind,size,disk_size,items,modified,note,path_hex\n";
  each_entry(index, mode, [&](EntryId id, const std::string& path) {
    const auto& entry = index.entry(id);
    const bool utf8 = is_utf8(path);
    out << csv_field(utf8 ? path : core::utf8_lossy(path)) << ',' << kind_text(entry.kind) << ','
        << entry.size << ',' << entry.disk << ',' << items_of(index, id) << ','
        << modified_text(entry) << ',' << csv_field(note_text(entry)) << ','
        << (utf8 ? "" : hex_bytes(path)) << "\n";
  });
}

} // namespace cindral::cli
