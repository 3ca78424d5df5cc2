// Windows body of the process edge: the arguments from the UTF-16 command line, parsed by the
// system's own rules, and stdout/stderr switched out of text mode.
#include "cli/process_edge.hpp"

#include "core/windows/wide_text.hpp"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// windows.h first: shellapi.h relies on its types.
#include <shellapi.h>

namespace cindral::cli {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return {argv, argv + argc}; // out of memory: the narrow form is all there is
  }
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    out.push_back(core::narrow(wide[i]));
  }
  LocalFree(static_cast<void*>(wide));
  return out;
}

void use_binary_streams() {
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
}

} // namespace cindral::cli
