// Facts about the machine that only the operating system holds.
#pragma once

#include <cstdint>
#include <string>

namespace cindral::platform {

struct SystemFacts {
  std::string hostname;   // "" when unreadable
  std::string os_version; // the long product name; "" when unknown
  std::uint64_t total_memory = 0;
  std::uint64_t available_memory = 0;
  std::uint64_t cpu_count = 0;
};

// Never fails; what cannot be read stays empty or zero.
SystemFacts read_system_facts();

} // namespace cindral::platform
