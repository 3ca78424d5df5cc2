// The colour group of a file, read from its name's extension alone: the index holds no file
// content, and a million names must be sorted into groups in a few milliseconds.
#include "core/explore_index.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace cindral::core {
namespace {

using Extension = std::pair<std::string_view, TypeGroup>;

// Sorted by extension for a binary search; every extension is lower case.
constexpr std::array kExtensions = std::to_array<Extension>({
    {"3gp", TypeGroup::Media},
    {"7z", TypeGroup::Archives},
    {"aac", TypeGroup::Media},
    {"aiff", TypeGroup::Media},
    {"apk", TypeGroup::Applications},
    {"appimage", TypeGroup::Applications},
    {"avi", TypeGroup::Media},
    {"bak", TypeGroup::Cache},
    {"bmp", TypeGroup::Media},
    {"bz2", TypeGroup::Archives},
    {"cab", TypeGroup::Archives},
    {"cache", TypeGroup::Cache},
    {"cr2", TypeGroup::Media},
    {"crdownload", TypeGroup::Cache},
    {"csv", TypeGroup::Documents},
    {"deb", TypeGroup::Applications},
    {"dmg", TypeGroup::Archives},
    {"doc", TypeGroup::Documents},
    {"docx", TypeGroup::Documents},
    {"epub", TypeGroup::Documents},
    {"exe", TypeGroup::Applications},
    {"flac", TypeGroup::Media},
    {"flatpak", TypeGroup::Applications},
    {"gif", TypeGroup::Media},
    {"gz", TypeGroup::Archives},
    {"heic", TypeGroup::Media},
    {"htm", TypeGroup::Documents},
    {"html", TypeGroup::Documents},
    {"iso", TypeGroup::Archives},
    {"jar", TypeGroup::Applications},
    {"jpeg", TypeGroup::Media},
    {"jpg", TypeGroup::Media},
    {"key", TypeGroup::Documents},
    {"log", TypeGroup::Cache},
    {"lz", TypeGroup::Archives},
    {"lzma", TypeGroup::Archives},
    {"m4a", TypeGroup::Media},
    {"m4v", TypeGroup::Media},
    {"md", TypeGroup::Documents},
    {"mkv", TypeGroup::Media},
    {"mov", TypeGroup::Media},
    {"mp3", TypeGroup::Media},
    {"mp4", TypeGroup::Media},
    {"mpeg", TypeGroup::Media},
    {"mpg", TypeGroup::Media},
    {"msi", TypeGroup::Applications},
    {"nef", TypeGroup::Media},
    {"odp", TypeGroup::Documents},
    {"ods", TypeGroup::Documents},
    {"odt", TypeGroup::Documents},
    {"ogg", TypeGroup::Media},
    {"opus", TypeGroup::Media},
    {"part", TypeGroup::Cache},
    {"pdf", TypeGroup::Documents},
    {"png", TypeGroup::Media},
    {"ppt", TypeGroup::Documents},
    {"pptx", TypeGroup::Documents},
    {"psd", TypeGroup::Media},
    {"rar", TypeGroup::Archives},
    {"rpm", TypeGroup::Applications},
    {"rtf", TypeGroup::Documents},
    {"run", TypeGroup::Applications},
    {"snap", TypeGroup::Applications},
    {"svg", TypeGroup::Media},
    {"tar", TypeGroup::Archives},
    {"tex", TypeGroup::Documents},
    {"tgz", TypeGroup::Archives},
    {"tif", TypeGroup::Media},
    {"tiff", TypeGroup::Media},
    {"tmp", TypeGroup::Cache},
    {"txt", TypeGroup::Documents},
    {"wav", TypeGroup::Media},
    {"webm", TypeGroup::Media},
    {"webp", TypeGroup::Media},
    {"wma", TypeGroup::Media},
    {"wmv", TypeGroup::Media},
    {"xls", TypeGroup::Documents},
    {"xlsx", TypeGroup::Documents},
    {"xz", TypeGroup::Archives},
    {"zip", TypeGroup::Archives},
    {"zst", TypeGroup::Archives},
});

// The length of "crdownload", the table's longest entry; it also sizes the lower-case buffer in
// type_group_of.
constexpr std::size_t kLongestExtension = 10;

// Strictly increasing, so a duplicate extension fails the check as well as one out of order.
constexpr bool sorted_by_extension() {
  for (std::size_t i = 1; i < kExtensions.size(); ++i) {
    if (!(kExtensions[i - 1].first < kExtensions[i].first)) {
      return false;
    }
  }
  return true;
}
// An entry added out of order stops the build instead of making lower_bound miss it.
static_assert(sorted_by_extension(), "the extension table must stay sorted for the search");

} // namespace

TypeGroup type_group_of(std::string_view name) {
  // The last dot, so "a.tar.gz" gives "gz" and Archives.
  const auto dot = name.find_last_of('.');
  // A dot at 0 marks a hidden name with no extension; an extension longer than the table's longest
  // cannot match and would not fit the buffer. A name ending in "." gives an empty key, which
  // matches no entry.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 > kLongestExtension) {
    return TypeGroup::Other; // no extension, or a hidden file's name such as ".cache"
  }
  // A fixed buffer, so no allocation per name.
  std::array<char, kLongestExtension> lower{};
  const std::string_view ext = name.substr(dot + 1);
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = ext[i];
    // Only ASCII letters are lowered; other bytes are copied unchanged and match no entry.
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view key(lower.data(), ext.size());
  // The comparator takes the table entry first, as lower_bound passes it, and finds the first
  // extension not below the key.
  const auto* it = std::lower_bound(
      kExtensions.begin(), kExtensions.end(), key,
      [](const Extension& item, std::string_view wanted) { return item.first < wanted; });
  // lower_bound may land on a larger neighbour, so equality is checked: "Movie.MKV" gives "mkv"
  // and Media, while "x.mk" lands on "mkv" and gives Other.
  return it != kExtensions.end() && it->first == key ? it->second : TypeGroup::Other;
}

bool is_cache_folder_name(std::string_view name) {
  // Only one leading dot is removed, so ".cache" matches but "..cache" does not.
  if (name.starts_with('.')) {
    name.remove_prefix(1);
  }
  constexpr std::array<std::string_view, 2> kNames = {"cache", "caches"};
  return std::any_of(kNames.begin(), kNames.end(), [name](std::string_view cache) {
    // std::equal over both ranges needs equal lengths, so "cached" does not match "cache".
    return std::equal(name.begin(), name.end(), cache.begin(), cache.end(), [](char a, char b) {
      // Only the name's side is lowered, since both table words are already lower case: "CACHES"
      // matches.
      return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
  });
}

} // namespace cindral::core
