// Small text files the Linux layer reads whole: dpkg lists, tmpfiles rules and the like.
#pragma once

#include <string>

namespace cindral::platform {

// The file's bytes; "" when it cannot be read.
std::string read_text_file(const std::string& path);

} // namespace cindral::platform
