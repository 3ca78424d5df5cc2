// Bytes from outside (a child's output, a file) read as UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace cindral::core {

// Every ill-formed UTF-8 sequence (each maximal invalid subpart) becomes U+FFFD; well-formed text
// comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

} // namespace cindral::core
