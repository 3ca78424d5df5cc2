// Where cindral-cli meets its process: the arguments as UTF-8 texts and standard streams that
// carry the bytes written to them unchanged, whatever the system's own conventions.
#pragma once

#include <string>
#include <vector>

namespace cindral::cli {

// The command line, program name first, as UTF-8. POSIX: argv as given. Windows: the UTF-16
// command line, since the narrow argv has already lost what the code page cannot hold.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Makes stdout and stderr write "\n" as "\n" (Windows text mode writes "\r\n"); POSIX: nothing.
void use_binary_streams();

} // namespace cindral::cli
