// ncdu keeps names as raw bytes and writes them so in its JSON strings, escaping only quotes,
// backslashes and control characters; a name that is not UTF-8 therefore round-trips exactly
// through ncdu, and is written here the same way.
#include "cli/ncdu_export.hpp"

#include "core/walk.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace cindral::cli {
namespace {

using core::EntryId;
using core::IndexKind;
using core::IndexMark;

void write_name(std::ostream& out, std::string_view bytes) {
  out << '"';
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (c == '\n') {
      out << "\\n";
    } else if (c == '\t') {
      out << "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out << escape;
    } else {
      out << c;
    }
  }
  out << '"';
}

bool is_summed(const core::IndexEntry& entry) {
  return entry.mark != IndexMark::Removed && !entry.counted_elsewhere;
}

struct OwnSize {
  std::uint64_t size = 0;
  std::uint64_t disk = 0;
};

// ncdu wants each folder's own size and sums the tree itself; the index holds totals, so the
// folder's own share is what its children do not account for.
OwnSize own_size(const core::ExploreIndex& index, EntryId id) {
  const auto& entry = index.entry(id);
  OwnSize own{entry.size, entry.disk};
  if (entry.kind != IndexKind::Folder || index.folder(id).first_child == core::kNoEntry) {
    return own;
  }
  const auto& folder = index.folder(id);
  for (EntryId child = folder.first_child; child < folder.first_child + folder.child_count;
       ++child) {
    const auto& c = index.entry(child);
    if (is_summed(c)) {
      own.size -= std::min(own.size, std::uint64_t{c.size}); // packed: read by value
      own.disk -= std::min(own.disk, std::uint64_t{c.disk});
    }
  }
  return own;
}

void write_info(std::ostream& out, const core::ExploreIndex& index, EntryId id) {
  const auto& entry = index.entry(id);
  out << "{\"name\":";
  write_name(out, id == index.root() ? std::string_view(index.root_path()) : index.name(id));
  if (entry.mark == IndexMark::MountPoint) {
    // The index keeps no device for a folder it did not enter; it is read now, as ncdu writes it.
    if (const auto mounted = core::path_metadata(index.path(id), false)) {
      out << ",\"dev\":" << mounted->device;
    }
    // ncdu reads "otherfs" (its own exports say "othfs", which it reads back as a pattern).
    out << R"(,"excluded":"otherfs"})";
    return;
  }
  if (entry.mark == IndexMark::Excluded) {
    out << R"(,"excluded":"pattern"})"; // ncdu's word for a folder left out on request
    return;
  }
  const auto own = own_size(index, id);
  if (own.size != 0) {
    out << ",\"asize\":" << own.size;
  }
  if (own.disk != 0) {
    out << ",\"dsize\":" << own.disk;
  }
  if (id == index.root()) {
    out << ",\"dev\":" << index.root_device(); // the index never enters another device
  }
  const auto linked = index.linked_file(id);
  if (linked) {
    out << ",\"ino\":" << linked->inode << ",\"hlnkc\":true";
  }
  if (entry.kind == IndexKind::Symlink || entry.kind == IndexKind::Other) {
    out << ",\"notreg\":true";
  }
  if (entry.mark == IndexMark::Unreadable || entry.mark == IndexMark::NotRead) {
    out << ",\"read_error\":true";
  }
  if (linked) {
    out << ",\"nlink\":" << linked->links;
  }
  out << '}';
}

bool opens_array(const core::ExploreIndex& index, EntryId id) {
  const auto& entry = index.entry(id);
  return entry.kind == IndexKind::Folder && entry.mark != IndexMark::MountPoint &&
         entry.mark != IndexMark::Excluded;
}

// The walk's stack holds entries still to write and, as kNoEntry, the close of a folder's array.
void push_children(std::vector<EntryId>& stack, const core::ExploreIndex& index, EntryId id) {
  const auto& folder = index.folder(id);
  if (folder.first_child == core::kNoEntry) {
    return;
  }
  for (EntryId child = folder.first_child + folder.child_count; child > folder.first_child;
       --child) {
    if (index.entry(child - 1).mark != IndexMark::Removed) {
      stack.push_back(child - 1);
    }
  }
}

} // namespace

void write_ncdu(std::ostream& out, const core::ExploreIndex& index, std::int64_t timestamp) {
  out << R"([1,2,{"progname":"cindral-cli","timestamp":)" << timestamp << "},\n";
  std::vector<EntryId> stack = {index.root()};
  bool first = true;
  while (!stack.empty()) {
    const EntryId id = stack.back();
    stack.pop_back();
    if (id == core::kNoEntry) {
      out << ']';
      continue;
    }
    out << (first ? "" : ",\n");
    first = false;
    if (!opens_array(index, id)) {
      write_info(out, index, id);
      continue;
    }
    out << '[';
    write_info(out, index, id);
    stack.push_back(core::kNoEntry);
    push_children(stack, index, id);
  }
  out << "]\n";
}

} // namespace cindral::cli
