// Reading a small file whole.
#include "platform/linux/text_file.hpp"

#include <fstream>
#include <sstream>

namespace cindral::platform {

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

} // namespace cindral::platform
