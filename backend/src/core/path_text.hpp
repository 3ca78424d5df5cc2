// Path texts as the commands build and report them: joined with the platform's separator, which is
// added only where the text does not already end with one.
#pragma once

#include <string>
#include <string_view>

namespace cindral::core {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
inline constexpr std::string_view kSeparators = "\\/";
#else
inline constexpr char kSeparator = '/';
inline constexpr std::string_view kSeparators = "/";
#endif

inline bool ends_with_separator(std::string_view text) {
  return !text.empty() && kSeparators.find(text.back()) != std::string_view::npos;
}

inline std::string join_path(std::string_view base, std::string_view name) {
  std::string out(base);
  if (!out.empty() && !ends_with_separator(out)) {
    out.push_back(kSeparator);
  }
  out.append(name);
  return out;
}

// The text without the separators at its end; a root that is only a separator stays.
inline std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 1 && ends_with_separator(path)) {
    path.remove_suffix(1);
  }
  return path;
}

// Whether `path` names something below `folder` (never the folder itself), judged on the text.
inline bool is_inside(std::string_view folder, std::string_view path) {
  if (path.size() <= folder.size() || path.substr(0, folder.size()) != folder) {
    return false;
  }
  if (ends_with_separator(folder)) {
    return true; // a root such as "/": everything longer that starts with it is inside
  }
  return path.size() > folder.size() + 1 &&
         kSeparators.find(path[folder.size()]) != std::string_view::npos;
}

// The last component of a path text ("" for a path that ends with a separator or is empty).
inline std::string_view last_component(std::string_view path) {
  auto cut = path.find_last_of(kSeparators);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

struct ParentAndName {
  std::string parent;
  std::string name;
};

// A path text cut before its last component, separators at its end dropped first: "a/b/" gives
// {"a", "b"}, "b" gives {".", "b"}, "/b" gives {"/", "b"}, "/" gives {"/", ""}.
inline ParentAndName split_parent(std::string_view path) {
  path = without_trailing_separators(path);
  const auto cut = path.find_last_of(kSeparators);
  if (cut == std::string_view::npos) {
    return {".", std::string(path)};
  }
  return {std::string(cut == 0 ? path.substr(0, 1) : path.substr(0, cut)),
          std::string(path.substr(cut + 1))};
}

// A path text as a URI's path: every byte but the unreserved characters and '/' written as %XX,
// so the result holds nothing a URI, a desktop entry or a quoting layer would read specially.
inline std::string percent_encoded(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

} // namespace cindral::core
