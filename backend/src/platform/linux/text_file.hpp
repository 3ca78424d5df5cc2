// Small text files the Linux stand-ins read whole: desktop entries, dpkg lists, trash info files.
#pragma once

#include <string>

namespace cindral::platform {

// The file's bytes; "" when it cannot be read.
std::string read_text_file(const std::string& path);

} // namespace cindral::platform
