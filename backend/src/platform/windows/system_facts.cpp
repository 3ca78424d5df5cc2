// Windows: machine facts from GlobalMemoryStatusEx, GetActiveProcessorCount, GetComputerNameExW
// and the product name in the registry. May assume Windows 10 or later.
#include "platform/system_facts.hpp"

#include <string>
#include <windows.h>

namespace cindral::platform {
namespace {

// UTF-8 of a UTF-16 text; "" when the text is ill-formed, so a broken name reads as absent.
std::string strict_utf8(const wchar_t* text, int length) {
  if (length <= 0) {
    return "";
  }
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) {
    return "";
  }
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), size, nullptr,
                      nullptr);
  return out;
}

std::string host_name() {
  DWORD size = 0;
  GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
  std::wstring name(size, L'\0');
  if (size == 0 || GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size) == 0) {
    return "";
  }
  return strict_utf8(name.data(), static_cast<int>(size));
}

std::string product_name() {
  wchar_t value[256] = {};
  DWORD size = sizeof value;
  const LSTATUS status =
      RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                   L"ProductName", RRF_RT_REG_SZ, nullptr, value, &size);
  if (status != ERROR_SUCCESS) {
    return "";
  }
  return strict_utf8(value, static_cast<int>(wcslen(value)));
}

} // namespace

SystemFacts read_system_facts() {
  SystemFacts facts;
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory) != 0) {
    facts.total_memory = memory.ullTotalPhys;
    facts.available_memory = memory.ullAvailPhys;
  }
  facts.cpu_count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  facts.hostname = host_name();
  facts.os_version = product_name();
  return facts;
}

} // namespace cindral::platform
