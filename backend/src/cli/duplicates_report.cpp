// The three forms share the result's order, so group N is the same group in each.
#include "cli/duplicates_report.hpp"

#include "cli/human_size.hpp"
#include "cli/report_text.hpp"
#include "core/json_out.hpp"
#include "core/timestamp.hpp"
#include "core/utf8_text.hpp"

namespace cindral::cli {
namespace {

// Sums the copies over all groups for the summary line; groups of 3 and 2 copies give "5 files".
std::uint64_t copies_in(const core::DuplicateScanResult& result) {
  std::uint64_t copies = 0;
  for (const auto& group : result.groups) {
    copies += group.copies.size();
  }
  return copies;
}

// The heading shows the wasted space, the copy count and the size both human-readable and in exact
// bytes. Each path is then indented two spaces.
void print_group(std::ostream& out, const core::VerifiedGroup& group) {
  out << human_size(group.wasted()) << " wasted: " << group.copies.size() << " copies of "
      << human_size(group.size) << " (" << group.size << " bytes)\n";
  for (const auto& copy : group.copies) {
    out << "  " << display_text(copy.path) << "\n";
  }
}

} // namespace

// Groups come in the result's order, each followed by a blank line. The summary line is written
// even when there are no groups, e.g. "No duplicates among 40 files of at least ... in DIR."
void print_duplicates(std::ostream& out, const DuplicatesRun& run) {
  const auto& result = run.result;
  for (const auto& group : result.groups) {
    print_group(out, group);
    out << "\n";
  }
  if (result.groups.empty()) {
    out << "No duplicates";
  } else {
    // "group" is singular only when there is exactly one group.
    out << result.groups.size() << (result.groups.size() == 1 ? " group, " : " groups, ")
        << copies_in(result) << " files, " << human_size(result.wasted_space()) << " wasted";
  }
  out << " among " << result.candidates << " files of at least " << human_size(run.min_size)
      << " in " << display_text(run.root);
  // Skipped files are mentioned only when there are any.
  if (result.skipped > 0) {
    out << "; " << result.skipped << " skipped (changed or unreadable while read)";
  }
  out << ".\n";
  if (!result.complete) {
    out << "Incomplete: stopped before every size was verified; the groups shown are verified, "
           "others may be missing.\n";
  }
}

// The outer object is written by hand and each group as one compact record on its own line, so a
// script can read it line by line. Only the first record gets a bare "\n" before it; the rest get
// ",\n", so no trailing comma appears. With no groups the output ends "[\n]}".
void write_duplicates_json(std::ostream& out, const DuplicatesRun& run) {
  const auto& result = run.result;
  out << "{\"root\":" << core::dump_compact(core::utf8_lossy(run.root))
      << ",\"min_size\":" << run.min_size
      << ",\"complete\":" << (result.complete ? "true" : "false")
      << ",\"candidates\":" << result.candidates << ",\"skipped\":" << result.skipped
      << ",\"wasted_space\":" << result.wasted_space() << ",\"groups\":[";
  std::uint64_t number = 0;
  for (const auto& group : result.groups) {
    core::OrderedJson files = core::OrderedJson::array();
    for (const auto& copy : group.copies) {
      core::OrderedJson file = {{"path", core::utf8_lossy(copy.path)},
                                {"modified", core::timestamp_text(copy.modified)},
                                {"links", copy.links}};
      // For a path that is not UTF-8, "path" holds lossy text and "path_hex" keeps the exact
      // bytes, so the name can still be recovered.
      if (!is_utf8(copy.path)) {
        file["path_hex"] = hex_bytes(copy.path);
      }
      files.push_back(std::move(file));
    }
    // The number is incremented before use, so groups are numbered from 1 and the first record is
    // the one where number == 1.
    const core::OrderedJson record = {{"group", ++number},
                                      {"size", group.size},
                                      {"count", group.copies.size()},
                                      {"wasted_space", group.wasted()},
                                      {"files", std::move(files)}};
    out << (number == 1 ? "\n" : ",\n") << core::dump_compact(record);
  }
  out << "\n]}\n";
}

// Each row repeats its group's size, count and wasted space, so a row can be read on its own.
// path_hex stays empty for UTF-8 paths.
void write_duplicates_csv(std::ostream& out, const DuplicatesRun& run) {
  out << "group,size,count,wasted_space,path,modified,links,path_hex\n";
  std::uint64_t number = 0;
  for (const auto& group : run.result.groups) {
    ++number;
    for (const auto& copy : group.copies) {
      const bool utf8 = is_utf8(copy.path);
      // A UTF-8 path is written as it is and other paths lossily, both through csv_field for
      // quoting.
      out << number << ',' << group.size << ',' << group.copies.size() << ',' << group.wasted()
          << ',' << csv_field(utf8 ? copy.path : core::utf8_lossy(copy.path)) << ','
          << core::timestamp_text(copy.modified) << ',' << copy.links << ','
          << (utf8 ? "" : hex_bytes(copy.path)) << "\n";
    }
  }
}

} // namespace cindral::cli
