// Which addresses the web view may show and which it hands to the system. No GTK or WebKit here.
#pragma once

#include <string_view>

namespace cindral::shell {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kStartUri = "app://localhost/index.html";

// True for an address of the app's own origin, app://localhost/…; no other host or spelling.
bool is_app_uri(std::string_view uri);

// True for web, mail and telephone addresses (http, https, mailto, tel; scheme in any case):
// the only ones a _blank link or window.open may hand to the system's default handler.
bool opens_externally(std::string_view uri);

} // namespace cindral::shell
