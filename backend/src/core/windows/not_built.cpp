// What the Windows build does not have yet: the explore index and the verified duplicate search
// read folders and contents through POSIX descriptors (core/posix/), and their Windows bodies are
// still to be written (the byte comparison before a copy is removed has one, duplicate_confirm).
// Each answers a plain failure naming what is missing, so the window and the CLI say so instead of
// showing an empty result as if nothing had been found.
#include "core/duplicate_scan.hpp"
#include "core/explore_index.hpp"

namespace cindral::core {
namespace {

Error not_built(std::string_view what) {
  return fail(std::string(what) + " is not available in this Windows build yet");
}

} // namespace

Result<ExploreIndex> build_index(const std::string& /*root*/, const IndexBuildOptions& /*options*/,
                                 IndexProgress& /*progress*/) {
  return not_built("the explore index");
}

Result<DuplicateScanResult> find_verified_duplicates(const std::string& /*root*/,
                                                     const DuplicateScanOptions& /*options*/,
                                                     DuplicateScanProgress& /*progress*/) {
  return not_built("the verification of duplicates");
}

} // namespace cindral::core
