// System facts: recycle-bin size and emptying.
// Placeholder bodies until the family lands; each answers an error text that names it.
#include "commands.hpp"

namespace cindral::cmd {
namespace {
core::Error not_built(const char* name) {
  return core::fail(std::string(name) + " is not available in this build yet");
}
} // namespace

Result<core::RecycleBinInfo> get_recycle_bin_size(const Env& /*env*/) {
  return not_built("get_recycle_bin_size");
}

Result<bool> empty_recycle_bin(const Env& /*env*/) {
  return not_built("empty_recycle_bin");
}

} // namespace cindral::cmd
