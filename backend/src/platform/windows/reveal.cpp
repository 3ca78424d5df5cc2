// Windows: explorer /select,<path>, started and never waited for.
#include "platform/reveal.hpp"

#include "platform/process.hpp"

namespace cindral::platform {

core::Status reveal(const std::string& path) {
  return start_detached({"explorer", "/select,", path});
}

} // namespace cindral::platform
