// POSIX body of the process edge: arguments arrive as bytes and streams never translate.
#include "cli/process_edge.hpp"

namespace cindral::cli {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return {argv, argv + argc};
}

void use_binary_streams() {}

} // namespace cindral::cli
