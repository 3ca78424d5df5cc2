// Failures as values: the texts the page and the CLI show, built from a path and an errno, and the
// path helpers every platform layer shares.
#include "core/os_error.hpp"
#include "core/path_text.hpp"
#include "core/utf8_text.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace cindral::core {
namespace {

// The message is path, ": ", then the reason text and "(os error N)". A path holding ": " is kept
// as it is. When the third field is set, it replaces both the reason and the number, as in the
// ESTALE case.
TEST(OsError, MessageIsPathReasonAndNumber) {
  struct Case {
    OsError error;
    const char* message;
  };
  const Case cases[] = {
      {{"/a/b", ENOENT, {}}, "/a/b: No such file or directory (os error 2)"},
      {{"/a/b", EACCES, {}}, "/a/b: Permission denied (os error 13)"},
      {{"/a/b", EPERM, {}}, "/a/b: Operation not permitted (os error 1)"},
      {{"/a/b", ENOTDIR, {}}, "/a/b: Not a directory (os error 20)"},
      {{"/a/b", ELOOP, {}}, "/a/b: Too many levels of symbolic links (os error 40)"},
      {{"/a/b", EBUSY, {}}, "/a/b: Device or resource busy (os error 16)"},
      {{"a: b", EINVAL, {}}, "a: b: Invalid argument (os error 22)"},
      {{"/a", ESTALE, "moved during removal, not removed"},
       "/a: moved during removal, not removed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
  }
  // os_error_reason leaves out the path, and os_error_text adds "x: " in front.
  EXPECT_EQ(os_error_reason(ENOSPC), "No space left on device (os error 28)");
  EXPECT_EQ(os_error_text("x", ENOSPC), "x: No space left on device (os error 28)");
}

// Trailing slashes are dropped before splitting. A bare name gets "." as parent, and "/" splits
// into "/" and an empty name.
TEST(PathText, SplitParent) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
  };
  const Case cases[] = {
      {"/a/b", "/a", "b"}, {"/a/b//", "/a", "b"}, {"b", ".", "b"},       {"b/", ".", "b"},
      {"/b", "/", "b"},    {"/", "/", ""},        {"a/b/c", "a/b", "c"},
  };
  for (const auto& c : cases) {
    const auto split = split_parent(c.path);
    EXPECT_EQ(split.parent, c.parent) << c.path;
    EXPECT_EQ(split.name, c.name) << c.path;
  }
}

// Only letters, digits, - _ . ~ and / pass. Every other byte, including each byte of UTF-8 and the
// invalid 0xFF, becomes %XX in upper-case hex.
TEST(PathText, PercentEncodingKeepsOnlyUnreservedBytesAndSeparators) {
  EXPECT_EQ(percent_encoded("/home/u/A-z_0.9~"), "/home/u/A-z_0.9~");
  EXPECT_EQ(percent_encoded("/a b's%\n"), "/a%20b%27s%25%0A");
  EXPECT_EQ(percent_encoded("/\xC3\xA9\xFF"), "/%C3%A9%FF");
  EXPECT_EQ(percent_encoded("['x']"), "%5B%27x%27%5D");
}

// Space, tab, CR, LF, FF and VT are stripped from both ends only. Inner blanks stay, and an
// all-blank input gives "".
TEST(PlainText, TrimBlanks) {
  EXPECT_EQ(trim_blanks(" \t\r\n a b \f\v"), "a b");
  EXPECT_EQ(trim_blanks("ab"), "ab");
  EXPECT_EQ(trim_blanks(" \n "), "");
  EXPECT_EQ(trim_blanks(""), "");
}

} // namespace
} // namespace cindral::core
