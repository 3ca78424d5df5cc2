// Address rules of the web view.
#include "shell/navigation.hpp"

#include <algorithm>
#include <array>

namespace cindral::shell {
namespace {

char lower(char c) {
  // ASCII letters only; every other byte, including bytes of UTF-8 text, is unchanged.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  // The size check comes first so std::equal never reads past the end of `text`.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return lower(a) == lower(b); });
}

} // namespace

bool is_app_uri(std::string_view uri) {
  return uri.starts_with("app://localhost/");
}

bool opens_externally(std::string_view uri) {
  constexpr std::array kSchemes{"http://", "https://", "mailto:", "tel:"};
  return std::any_of(kSchemes.begin(), kSchemes.end(), [uri](std::string_view scheme) {
    // Something must follow the scheme: "mailto:" alone gives false, "mailto:a" true.
    return starts_with_ignoring_case(uri, scheme) && uri.size() > scheme.size();
  });
}

} // namespace cindral::shell
