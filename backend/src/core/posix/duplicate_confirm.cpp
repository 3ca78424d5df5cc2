// The last look before a copy goes: both files opened without following a link, checked to be
// two distinct regular files of the expected size, then compared byte for byte through the same
// descriptors, so what was compared is what was opened.
#include "core/duplicate_scan.hpp"
#include "core/os_error.hpp"
#include "core/posix/content_read.hpp"

#include <cerrno>
#include <vector>

namespace cindral::core {
namespace {

// Opens one side and checks it; the error text names the path.
Result<OpenedFile> open_side(const std::string& path, std::uint64_t expected_size) {
  OpenedFile file = open_content(path);
  if (!file.fd.valid()) {
    if (file.error == ELOOP) {
      return fail(path + " is a link");
    }
    if (file.error == ENOENT) {
      return fail(path + " is gone");
    }
    return fail(os_error_text(path, file.error));
  }
  if (!file.state.regular) {
    return fail(path + " is not a regular file");
  }
  if (file.state.size != expected_size) {
    return fail(path + " has changed size");
  }
  return file;
}

} // namespace

Status confirm_identical(const std::string& kept_path, const std::string& copy_path,
                         std::uint64_t expected_size) {
  auto kept = open_side(kept_path, expected_size);
  if (!kept) {
    return kept.error();
  }
  auto copy = open_side(copy_path, expected_size);
  if (!copy) {
    return copy.error();
  }
  const FileState& a = kept.value().state;
  const FileState& b = copy.value().state;
  if (a.device == b.device && a.inode == b.inode) {
    // Two names of one file: removing one is not removing a duplicate.
    return fail(kept_path + " and " + copy_path + " are the same file");
  }
  std::vector<unsigned char> a_buffer(kContentBufferSize);
  std::vector<unsigned char> b_buffer(kContentBufferSize);
  switch (compare_content(kept.value().fd.get(), copy.value().fd.get(), expected_size, a_buffer,
                          b_buffer)) {
  case Comparison::Same:
    return Unit{};
  case Comparison::Differ:
    return fail(kept_path + " and " + copy_path + " differ");
  case Comparison::Failed:
    break;
  }
  const int error = errno != 0 ? errno : EIO;
  return fail("Cannot compare " + kept_path + " with " + copy_path + ": " + os_error_reason(error));
}

} // namespace cindral::core
