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

// The last component of a path text ("" for a path that ends with a separator or is empty).
inline std::string_view last_component(std::string_view path) {
  auto cut = path.find_last_of(kSeparators);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

} // namespace cindral::core
