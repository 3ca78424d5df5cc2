// Windows: machine facts from GlobalMemoryStatusEx, GetActiveProcessorCount, GetComputerNameExW
// and the product name in the registry. May assume Windows 10 or later.
#include "platform/system_facts.hpp"

#include <windows.h>

namespace cindral::platform {

SystemFacts read_system_facts() {
  SystemFacts facts;
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory) != 0) {
    facts.total_memory = memory.ullTotalPhys;
    facts.available_memory = memory.ullAvailPhys;
  }
  facts.cpu_count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  // Host name and product name are read by the Windows port; they stay empty until it lands.
  return facts;
}

} // namespace cindral::platform
