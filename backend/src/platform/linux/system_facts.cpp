// Linux: machine facts from gethostname, /etc/os-release, /proc/meminfo and the online CPUs.
// May assume glibc and a mounted /proc; anything missing leaves its fact empty.
#include "platform/system_facts.hpp"

#include <climits>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace cindral::platform {
namespace {

std::string read_hostname() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) {
    return "";
  }
  return name;
}

// The value of a KEY=value line of os-release, without shell quoting.
std::string unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      ++i;
    }
    out.push_back(value[i]);
  }
  return out;
}

std::string pretty_name_from(const char* path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      return unquote(line.substr(12));
    }
  }
  return "";
}

std::string read_os_version() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::string name = pretty_name_from(path);
    if (!name.empty()) {
      return name;
    }
  }
  struct utsname u {};
  if (uname(&u) != 0) {
    return "";
  }
  return std::string(u.sysname) + " " + u.release;
}

// MemTotal and MemAvailable in bytes; both 0 when /proc is missing.
void read_memory(SystemFacts& facts) {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    if (!(fields >> key >> kib)) {
      continue;
    }
    if (key == "MemTotal:") {
      facts.total_memory = kib * 1024;
    } else if (key == "MemAvailable:") {
      facts.available_memory = kib * 1024;
    }
  }
}

} // namespace

SystemFacts read_system_facts() {
  SystemFacts facts;
  facts.hostname = read_hostname();
  facts.os_version = read_os_version();
  read_memory(facts);
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  facts.cpu_count = cpus > 0 ? static_cast<std::uint64_t>(cpus) : 0;
  return facts;
}

} // namespace cindral::platform
