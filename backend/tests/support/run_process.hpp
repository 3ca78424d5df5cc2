// Runs a program to completion for process-level tests, capturing its streams and exit status.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cindral::test {

struct ProcessOutput {
  int exit_code = -1; // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// `env` entries are NAME=value pairs set (or replaced) in the child's environment.
ProcessOutput run_process(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::string>>& env = {});

// The CLI binary built beside the tests.
std::string cli_path();

} // namespace cindral::test
