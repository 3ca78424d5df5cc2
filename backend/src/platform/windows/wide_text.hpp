// UTF-8 ⇄ UTF-16 at the Windows API edge.
#pragma once

#include <string>
#include <string_view>

namespace cindral::platform {

// UTF-16 of UTF-8 text; ill-formed bytes become U+FFFD.
std::wstring widen(std::string_view text);

// UTF-8 of UTF-16 text; ill-formed UTF-16 (lone surrogates) becomes U+FFFD.
std::string narrow(std::wstring_view text);

} // namespace cindral::platform
