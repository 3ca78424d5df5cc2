// An ncdu export made into an explore index. The export lists each folder's entries with their
// own sub-folders nested inside, while the index keeps a folder's children side by side with
// ids above their parent's; so entries are first stored in the order the file gives them, each
// folder counting its children, and then given their places: a folder's children take the next
// free block of ids when the folder is met, and one pass of swaps moves every entry there.
// The closing passes of a build (hard links counted once, totals summed, groups chosen) then
// run on it as on a tree read from the disk.
//
// The format: [1, minor, {metadata}, root], a folder [{its own entry}, child, child, ...] and
// anything else {entry}. An entry says "asize"/"dsize" (its own sizes: a folder's total is
// summed), "ino", "hlnkc" and "nlink" for a file with several links, "dev" where the device
// changes, "notreg" for what is not a regular file, "read_error", "excluded" for what the scan
// did not enter, and with ncdu -e "mtime" and "mode".
#include "core/ncdu_import.hpp"

#include "core/index_build.hpp"
#include "core/index_shared.hpp"
#include "core/ncdu_reader.hpp"
#include "core/path_text.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace cindral::core {
namespace {

constexpr std::size_t kImportNameMax = std::size_t{32} * 1024; // below kNameBlock
static_assert(kImportNameMax < kNameBlock);
constexpr std::size_t kProgramNameMax = 256;
constexpr std::uint64_t kModeTypeMask = 0170000;
constexpr std::uint64_t kModeLink = 0120000;

// One entry's object as the file has it.
struct ImportInfo {
  TextPlace place; // where its object starts
  std::string name;
  bool named = false;
  std::uint64_t asize = 0;
  std::uint64_t dsize = 0;
  std::optional<std::uint64_t> dev;
  std::optional<std::uint64_t> ino;
  std::uint64_t nlink = 0;
  std::int64_t mtime = 0;
  std::optional<std::uint64_t> mode;
  bool hlnkc = false;
  bool notreg = false;
  bool read_error = false;
  std::string excluded;
};

// A folder whose entries are being read.
struct ImportFrame {
  EntryId id = 0;
  std::uint64_t dev = 0;
  bool in_cache = false; // a cache folder or below one
};

bool is_impossible_file_name(std::string_view name) {
  return name.empty() || name == "." || name == ".." ||
         name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos;
}

class NcduImport {
public:
  NcduImport(NcduReader& reader, const ImportLimits& limits, IndexProgress& progress,
             ExploreIndex::Store& store)
      : reader_(reader), limits_(limits), progress_(progress), store_(store) {}

  bool read_header(std::int64_t& time);
  bool read_tree();
  // Gives every entry its place; false when memory ran out.
  bool arrange();
  bool stopped() const { return stopped_; }
  std::vector<LinkedFile>& links() { return links_; }

private:
  bool read_info(ImportInfo& info);
  bool read_info_field(const std::string& key, ImportInfo& info);
  bool read_count(std::uint64_t& out);
  bool add_entry(const ImportInfo& info, bool folder_array);
  void fill_entry(IndexEntry& e, const ImportInfo& info, bool folder_array, bool in_cache) const;
  bool count_sizes(const ImportInfo& info, const IndexEntry& e);
  std::size_t put_name(std::string_view name);

  NcduReader& reader_;
  const ImportLimits& limits_;
  IndexProgress& progress_;
  ExploreIndex::Store& store_;
  std::vector<ImportFrame> open_;
  std::vector<LinkedFile> links_;
  bool from_gdu_ = false;
  bool stopped_ = false;
  std::uint64_t total_size_ = 0;
  std::uint64_t total_disk_ = 0;
  std::size_t name_next_ = 0;
  std::size_t name_end_ = 0;
};

bool NcduImport::read_count(std::uint64_t& out) {
  const TextPlace where = reader_.place();
  ExportNumber number;
  if (!reader_.read_integer(number)) {
    return false;
  }
  if (number.negative && number.magnitude != 0) {
    return reader_.refuse(where, "a negative number where a size or count belongs");
  }
  out = number.magnitude;
  return true;
}

bool NcduImport::read_header(std::int64_t& time) {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  if (!reader_.expect('[', "'[' opening an ncdu JSON export")) {
    return false;
  }
  const TextPlace where = reader_.place();
  if (!read_count(major)) {
    return false;
  }
  if (major != 1) {
    return reader_.refuse(where, "an export of format version " + std::to_string(major) +
                                     ", where version 1 is read");
  }
  if (!reader_.expect(',', "','") || !read_count(minor) || !reader_.expect(',', "','") ||
      !reader_.expect('{', "the metadata object")) {
    return false;
  }
  std::string key;
  std::string program;
  bool more = reader_.peek() != '}';
  while (more) {
    if (!reader_.read_string(key, kImportNameMax) || !reader_.expect(':', "':'")) {
      return false;
    }
    if (key == "timestamp") {
      const TextPlace at = reader_.place();
      ExportNumber number;
      if (!reader_.read_integer(number)) {
        return false;
      }
      if (number.magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
        return reader_.refuse(at, "a timestamp out of range");
      }
      const auto magnitude = static_cast<std::int64_t>(number.magnitude);
      time = number.negative ? -magnitude : magnitude;
    } else if (key == "progname") {
      if (!reader_.read_string(program, kProgramNameMax)) {
        return false;
      }
    } else if (!reader_.skip_value(limits_.max_depth)) {
      return false;
    }
    more = reader_.peek() == ',';
    if (more) {
      reader_.expect(',', "','");
    }
  }
  // gdu writes the inode only on the further names of a file with several links, which it
  // counted once at the name it left without one.
  from_gdu_ = program == "gdu";
  return reader_.expect('}', "',' or '}' in the metadata") && reader_.expect(',', "','");
}

bool NcduImport::read_info_field(const std::string& key, ImportInfo& info) {
  std::uint64_t number = 0;
  if (key == "name") {
    info.named = true;
    return reader_.read_string(info.name, kImportNameMax);
  }
  if (key == "asize") {
    return read_count(info.asize);
  }
  if (key == "dsize") {
    return read_count(info.dsize);
  }
  if (key == "dev" || key == "ino" || key == "mode") {
    if (!read_count(number)) {
      return false;
    }
    (key == "dev" ? info.dev : key == "ino" ? info.ino : info.mode) = number;
    return true;
  }
  if (key == "nlink") {
    return read_count(info.nlink);
  }
  if (key == "mtime") {
    const TextPlace at = reader_.place();
    ExportNumber time;
    if (!reader_.read_integer(time)) {
      return false;
    }
    if (time.magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
      return reader_.refuse(at, "a modification time out of range");
    }
    const auto magnitude = static_cast<std::int64_t>(time.magnitude);
    info.mtime = time.negative ? -magnitude : magnitude;
    return true;
  }
  if (key == "hlnkc" || key == "notreg" || key == "read_error") {
    return reader_.read_bool(key == "hlnkc"    ? info.hlnkc
                             : key == "notreg" ? info.notreg
                                               : info.read_error);
  }
  if (key == "excluded") {
    return reader_.read_string(info.excluded, kProgramNameMax);
  }
  return reader_.skip_value(limits_.max_depth); // uid, gid and whatever a newer writer adds
}

bool NcduImport::read_info(ImportInfo& info) {
  info = {};
  info.place = reader_.place();
  if (!reader_.expect('{', "an entry's object")) {
    return false;
  }
  std::string key;
  bool more = reader_.peek() != '}';
  while (more) {
    if (!reader_.read_string(key, kImportNameMax) || !reader_.expect(':', "':'") ||
        !read_info_field(key, info)) {
      return false;
    }
    more = reader_.peek() == ',';
    if (more) {
      reader_.expect(',', "','");
    }
  }
  if (!reader_.expect('}', "',' or '}' in an entry's object")) {
    return false;
  }
  if (!info.named) {
    return reader_.refuse(info.place, "an entry without a name");
  }
  if (!open_.empty() && is_impossible_file_name(info.name)) {
    return reader_.refuse(info.place,
                          "an entry named \"" + info.name + "\", which no file can be named");
  }
  if (open_.empty() && (info.name.empty() || info.name.find('\0') != std::string::npos)) {
    return reader_.refuse(info.place, "a root with no name or a NUL byte in it");
  }
  return true;
}

std::size_t NcduImport::put_name(std::string_view name) {
  const std::size_t length = name.size() + 1;
  if (name_end_ - name_next_ < length) {
    if (store_.name_bytes + kNameBlock > kMaxNameBytes ||
        !store_.names.reserve(store_.name_bytes + kNameBlock)) {
      return kMaxNameBytes;
    }
    name_next_ = store_.name_bytes;
    store_.name_bytes += kNameBlock;
    name_end_ = name_next_ + kNameBlock;
  }
  char* at = &store_.names[name_next_];
  std::memcpy(at, name.data(), name.size());
  at[name.size()] = '\0';
  const std::size_t offset = name_next_;
  name_next_ += length;
  return offset;
}

void NcduImport::fill_entry(IndexEntry& e, const ImportInfo& info, bool folder_array,
                            bool in_cache) const {
  e.size = info.asize;
  e.disk = info.dsize;
  e.modified = info.mtime;
  e.parent = open_.empty() ? kNoEntry : open_.back().id;
  if (folder_array) {
    e.kind = IndexKind::Folder;
    e.mark = info.read_error ? IndexMark::Unreadable : IndexMark::None;
  } else if (!info.excluded.empty()) {
    // Shown, never entered: another file system ("otherfs", "othfs", "kernfs", "frmlnk") or a
    // pattern the scan was told to leave out.
    e.kind = IndexKind::Folder;
    e.mark = info.excluded == "pattern" ? IndexMark::Excluded : IndexMark::MountPoint;
  } else if (info.notreg) {
    e.kind = info.mode && (*info.mode & kModeTypeMask) == kModeLink ? IndexKind::Symlink
                                                                    : IndexKind::Other;
  } else {
    e.kind = IndexKind::File;
    e.group = in_cache ? TypeGroup::Cache : type_group_of(info.name);
  }
}

bool NcduImport::count_sizes(const ImportInfo& info, const IndexEntry& e) {
  progress_.entries.fetch_add(1, std::memory_order_relaxed);
  if (e.counted_elsewhere) {
    return true;
  }
  if (__builtin_add_overflow(total_size_, std::uint64_t{e.size}, &total_size_) ||
      __builtin_add_overflow(total_disk_, std::uint64_t{e.disk}, &total_disk_)) {
    return reader_.refuse(info.place, "sizes that add up beyond what 64 bits can count");
  }
  progress_.bytes.fetch_add(e.size, std::memory_order_relaxed);
  return true;
}

bool NcduImport::add_entry(const ImportInfo& info, bool folder_array) {
  if (progress_.stop.load(std::memory_order_relaxed)) {
    stopped_ = true;
    return false;
  }
  const std::size_t id = store_.entry_count;
  if (id >= limits_.max_entries || id + 1 >= kNoEntry) {
    return reader_.refuse(info.place, "more than " + std::to_string(limits_.max_entries) +
                                          " entries, as many as an import may hold");
  }
  if (open_.size() > limits_.max_depth) {
    return reader_.refuse(info.place,
                          "folders nested deeper than " + std::to_string(limits_.max_depth));
  }
  const std::size_t name = put_name(info.name);
  if (name == kMaxNameBytes || !store_.entries.reserve(id + 1)) {
    throw std::bad_alloc();
  }
  const bool in_cache =
      open_.empty() ? is_cache_folder_name(last_component(without_trailing_separators(info.name)))
                    : open_.back().in_cache;
  IndexEntry& e = *std::construct_at(&store_.entries[id]);
  e.name = static_cast<std::uint32_t>(name);
  fill_entry(e, info, folder_array, in_cache);
  if (e.kind == IndexKind::Folder) {
    if (!store_.folders.reserve(store_.folder_count + 1)) {
      throw std::bad_alloc();
    }
    e.folder = static_cast<std::uint32_t>(store_.folder_count++);
    std::construct_at(&store_.folders[e.folder]);
  }
  const std::uint64_t dev = info.dev.value_or(open_.empty() ? 0 : open_.back().dev);
  if (e.kind != IndexKind::Folder && info.hlnkc && info.ino) {
    if (from_gdu_) {
      e.counted_elsewhere = true;
    } else {
      const auto nlink =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(info.nlink, UINT32_MAX));
      links_.push_back({dev, *info.ino, static_cast<EntryId>(id), nlink});
    }
  }
  if (!count_sizes(info, e)) {
    return false;
  }
  ++store_.entry_count;
  if (open_.empty()) {
    store_.root_path = info.name;
    store_.root_device = dev;
  } else {
    ++store_.folders[store_.entries[open_.back().id].folder].child_count;
  }
  if (folder_array) {
    const bool cache_below = in_cache || (!open_.empty() && is_cache_folder_name(info.name));
    open_.push_back({static_cast<EntryId>(id), dev, cache_below});
  }
  return true;
}

bool NcduImport::read_tree() {
  if (reader_.peek() != '[') {
    return reader_.refuse(reader_.place(), "the export's root is not a folder");
  }
  ImportInfo info;
  for (;;) {
    // An entry starts here: a folder's array or anything else's object.
    const bool folder_array = reader_.peek() == '[';
    if (folder_array) {
      reader_.expect('[', "'['");
    }
    if (!read_info(info) || !add_entry(info, folder_array)) {
      return false;
    }
    // After an entry: the next one in its folder, or the end of one folder or more.
    for (;;) {
      if (open_.empty()) {
        return reader_.expect(']', "']' closing the export");
      }
      const int next = reader_.peek();
      if (next == ',') {
        reader_.expect(',', "','");
        break;
      }
      if (next != ']') {
        reader_.expect(',', "',' or ']' after an entry");
        return false;
      }
      reader_.expect(']', "']'");
      open_.pop_back();
    }
  }
}

bool NcduImport::arrange() {
  const std::size_t count = store_.entry_count;
  std::vector<EntryId> place(count, 0);
  std::size_t next_free = 1;
  for (std::size_t id = 0; id < count; ++id) {
    const IndexEntry& e = store_.entries[id];
    if (id > 0) {
      IndexFolder& up = store_.folders[store_.entries[e.parent].folder];
      place[id] = up.first_child + up.items++; // items counts the children placed so far
    }
    const bool listed = e.kind == IndexKind::Folder &&
                        (e.mark == IndexMark::None || e.mark == IndexMark::Unreadable);
    if (listed) {
      IndexFolder& dir = store_.folders[e.folder];
      dir.first_child = static_cast<EntryId>(next_free);
      next_free += dir.child_count;
    }
  }
  for (std::size_t slot = 0; slot < store_.folder_count; ++slot) {
    store_.folders[slot].items = 0; // summed again by the closing passes
  }
  for (std::size_t id = 1; id < count; ++id) {
    IndexEntry& e = store_.entries[id];
    e.parent = place[e.parent];
  }
  for (LinkedFile& link : links_) {
    link.id = place[link.id];
  }
  // Each swap puts one entry where it belongs.
  for (std::size_t id = 0; id < count; ++id) {
    while (place[id] != id) {
      const EntryId to = place[id];
      std::swap(store_.entries[id], store_.entries[to]);
      std::swap(place[id], place[to]);
    }
  }
  return true;
}

Result<ImportedTree> import_ncdu_file(const std::string& file, const ImportLimits& limits,
                                      IndexProgress& progress) {
  std::string error;
  NcduReader reader(file, limits.max_bytes, error);
  if (!error.empty()) {
    return fail(file + ": " + error);
  }
  ImportedTree out;
  auto& store = IndexBuilder::store(out.index);
  NcduImport import(reader, limits, progress, store);
  const bool read = import.read_header(out.time) && import.read_tree();
  if (import.stopped()) {
    return fail("The import of " + file + " was stopped");
  }
  if (read && !reader.at_end()) {
    reader.refuse(reader.place(), "more text after the end of the export");
  }
  if (!read || !reader.problem().empty()) {
    const TextPlace& at = reader.problem_place();
    return fail(file + ": line " + std::to_string(at.line) + ", column " +
                std::to_string(at.column) + ": " + reader.problem());
  }
  if (!import.arrange() || !finish_index(store, import.links())) {
    return fail("Out of memory: the import of " + file + " does not fit");
  }
  store.from_file = true;
  return out;
}

} // namespace

Result<ImportedTree> import_ncdu(const std::string& file, const ImportLimits& limits,
                                 IndexProgress& progress) {
  try {
    return import_ncdu_file(file, limits, progress);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory: the import of " + file + " does not fit");
  }
}

Result<ImportedTree> import_ncdu(const std::string& file, const ImportLimits& limits) {
  IndexProgress progress;
  return import_ncdu(file, limits, progress);
}

} // namespace cindral::core
