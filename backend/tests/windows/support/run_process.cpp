// Windows body of the process runner: CreateProcessW with the command line Windows programs parse
// back into the same arguments, both output pipes drained by threads of their own so a chatty
// child cannot block, and the environment block rebuilt with the entries asked for.
#include "support/run_process.hpp"

#include "core/windows/wide_text.hpp"
#include "platform/process.hpp"

#include <thread>
#include <windows.h>

namespace cindral::test {
namespace {

// Closes a handle when it goes.
struct Owned {
  HANDLE handle = nullptr;
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }
  void reset() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
    handle = nullptr;
  }
};

// A pipe whose read end stays with this process and whose write end the child inherits.
bool make_pipe(Owned& read_end, Owned& write_end) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreatePipe(&read_end.handle, &write_end.handle, &inherit, 0) != 0 &&
         SetHandleInformation(read_end.handle, HANDLE_FLAG_INHERIT, 0) != 0;
}

void drain(HANDLE from, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    into.append(buffer, got);
  }
}

// Names compare without regard to case, as Windows looks them up.
bool same_name(std::wstring_view entry, const std::wstring& name) {
  return entry.size() > name.size() && entry[name.size()] == L'=' &&
         CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(),
                              static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

// This process's environment with `changes` set: "NAME=value\0...\0\0".
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::pair<std::wstring, std::wstring>> wide;
  for (const auto& [name, value] : changes) {
    wide.emplace_back(core::widen(name), core::widen(value));
  }
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* at = strings; at != nullptr && *at != L'\0'; at += wcslen(at) + 1) {
    const std::wstring_view entry(at);
    bool replaced = false;
    for (const auto& change : wide) {
      replaced = replaced || same_name(entry, change.first);
    }
    if (!replaced) {
      block.append(entry).push_back(L'\0');
    }
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : wide) {
    block.append(name).append(L"=").append(value).push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

} // namespace

ProcessOutput run_process(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  ProcessOutput result;
  Owned out_read;
  Owned out_write;
  Owned err_read;
  Owned err_write;
  if (argv.empty() || !make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) {
    return result;
  }
  std::wstring line = core::widen(platform::windows_command_line(argv));
  std::wstring environment = environment_block(env);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write.handle;
  startup.hStdError = err_write.handle;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(core::widen(argv.front()).c_str(), line.data(), nullptr,
                                      nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                                      environment.data(), nullptr, &startup, &process) != 0;
  out_write.reset(); // the child holds the only write ends now: its exit ends the reads
  err_write.reset();
  if (!started) {
    return result;
  }
  std::thread errors([&] { drain(err_read.handle, result.err); });
  drain(out_read.handle, result.out);
  errors.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code) != 0) {
    result.exit_code = static_cast<int>(code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

std::string cli_path() {
  // The build names the program by its path on the build machine; under Wine that machine's root
  // is drive Z:.
  std::string path = CINDRAL_CLI_PATH;
  if (path.starts_with('/')) {
    path.insert(0, "Z:");
  }
  for (char& c : path) {
    c = c == '/' ? '\\' : c;
  }
  return path;
}

} // namespace cindral::test
