// What the Windows build does not have yet: the verified duplicate search reads contents through
// POSIX descriptors (core/posix/), and its Windows body is still to be written (the byte
// comparison before a copy is removed has one, duplicate_confirm). It answers a plain failure
// naming what is missing, so the window and the CLI say so instead of showing an empty result as
// if nothing had been found.
#include "core/duplicate_scan.hpp"

namespace cindral::core {
namespace {

Error not_built(std::string_view what) {
  return fail(std::string(what) + " is not available in this Windows build yet");
}

} // namespace

Result<DuplicateScanResult> find_verified_duplicates(const std::string& /*root*/,
                                                     const DuplicateScanOptions& /*options*/,
                                                     DuplicateScanProgress& /*progress*/) {
  return not_built("the verification of duplicates");
}

} // namespace cindral::core
