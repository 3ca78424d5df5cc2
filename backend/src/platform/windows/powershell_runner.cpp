// Windows: one PowerShell child per script, its standard output and error captured through pipes
// (error on a second thread, so neither pipe can fill up and stall the child), then its exit code.
#include "platform/windows/powershell_runner.hpp"

#include "core/utf8_text.hpp"
#include "core/windows/wide_text.hpp"

#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <windows.h>

namespace cindral::platform {
namespace {

// The convention CommandLineToArgvW and the C runtime parse back: quote an argument that is
// empty or holds a blank or a tab; escape inner quotation marks and the backslashes before them
// or before the closing mark.
void append_argument(std::wstring& line, std::wstring_view arg) {
  if (!line.empty()) {
    line.push_back(L' ');
  }
  if (!arg.empty() && arg.find_first_of(L" \t") == std::wstring_view::npos) {
    line.append(arg);
    return;
  }
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    const std::size_t run = c == L'"' ? backslashes * 2 + 1 : backslashes;
    line.append(run, L'\\');
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, L'\\');
  line.push_back(L'"');
}

core::Error os_error(DWORD code) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
    return core::fail("program not found");
  }
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length != 0 ? std::wstring(message, length) : L"Unknown error";
  LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return core::fail(core::narrow(text) + " (os error " + std::to_string(code) + ")");
}

std::string read_all(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

// Owns a handle for the length of a scope.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : h(std::exchange(other.h, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h = std::exchange(other.h, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }
  void reset() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    }
    h = nullptr;
  }
};

// A pipe whose write end the child inherits and whose read end stays with us.
bool make_pipe(Handle& read, Handle& write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreatePipe(&read.h, &write.h, &inherit, 0) &&
         SetHandleInformation(read.h, HANDLE_FLAG_INHERIT, 0);
}

struct Child {
  Handle process, out, err;
};

core::Result<Child> start(std::wstring command_line) {
  Child child;
  Handle out_write, err_write, null_in;
  if (!make_pipe(child.out, out_write) || !make_pipe(child.err, err_write)) {
    return os_error(GetLastError());
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  null_in.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  if (null_in.h == INVALID_HANDLE_VALUE) {
    return os_error(GetLastError());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in.h;
  startup.hStdOutput = out_write.h;
  startup.hStdError = err_write.h;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return os_error(GetLastError());
  }
  CloseHandle(info.hThread);
  child.process.h = info.hProcess;
  return child; // our copies of the write ends close here, so reads end with the child
}

} // namespace

core::Result<std::string> run_powershell(std::string_view script) {
  std::wstring line;
  for (std::wstring_view arg : {L"powershell", L"-NoProfile", L"-NonInteractive", L"-Command"}) {
    append_argument(line, arg);
  }
  append_argument(line, core::widen(script));
  auto child = start(std::move(line));
  if (!child) {
    return child.error();
  }
  std::string err;
  std::thread err_reader([&] { err = read_all(child.value().err.h); });
  std::string out = read_all(child.value().out.h);
  err_reader.join();
  DWORD exit_code = 1;
  if (WaitForSingleObject(child.value().process.h, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(child.value().process.h, &exit_code)) {
    return os_error(GetLastError());
  }
  if (exit_code != 0) {
    return core::fail(core::utf8_lossy(err));
  }
  return core::utf8_lossy(out);
}

} // namespace cindral::platform
