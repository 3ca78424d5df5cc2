// The last look before a copy goes: both files opened without following a link, checked to be
// two distinct regular files of the expected size, then compared byte for byte through the same
// handles, so what was compared is what was opened.
#include "core/content_read.hpp"
#include "core/duplicate_scan.hpp"
#include "core/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace cindral::core {
namespace {

// Opens one side and checks it; the error text names the path.
Result<OpenedFile> open_side(const std::string& path, std::uint64_t expected_size) {
  OpenedFile file = open_content(path, ContentUse::LastCheck);
  if (!file.handle.valid()) {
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

enum class Comparison { Same, Differ, Failed };

// Compares the first `size` bytes of two files buffer by buffer; `error` is set when a read
// fails.
Comparison compare_content(const ContentHandle& a, const ContentHandle& b, std::uint64_t size,
                           int& error) {
  std::vector<unsigned char> a_buffer(kContentBufferSize);
  std::vector<unsigned char> b_buffer(kContentBufferSize);
  for (std::uint64_t offset = 0; offset < size;) {
    const auto step =
        static_cast<std::size_t>(std::min<std::uint64_t>(kContentBufferSize, size - offset));
    error = read_at(a, offset, std::span(a_buffer).first(step));
    if (error == 0) {
      error = read_at(b, offset, std::span(b_buffer).first(step));
    }
    if (error != 0) {
      return Comparison::Failed;
    }
    if (std::memcmp(a_buffer.data(), b_buffer.data(), step) != 0) {
      return Comparison::Differ;
    }
    offset += step;
  }
  return Comparison::Same;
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
  int error = 0;
  switch (compare_content(kept.value().handle, copy.value().handle, expected_size, error)) {
  case Comparison::Same:
    return Unit{};
  case Comparison::Differ:
    return fail(kept_path + " and " + copy_path + " differ");
  case Comparison::Failed:
    break;
  }
  return fail("Cannot compare " + kept_path + " with " + copy_path + ": " + os_error_reason(error));
}

} // namespace cindral::core
