// The byte comparison made right before a duplicate is removed, on Windows: each way it must
// refuse, and the one way it agrees.
#include "core/duplicate_scan.hpp"
#include "core/windows/wide_text.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace cindral {
namespace {

// Holds only when the status is a failure whose error text contains the given words; a success
// never matches, whatever its text.
bool refused_with(const core::Status& status, const std::string& text) {
  return !status && status.error().text.find(text) != std::string::npos;
}

TEST(DuplicateConfirmWindows, AgreesOnlyOnTwoDistinctFilesWithTheSameBytes) {
  test::TempTree tree;
  // Each file is written with this same content, or with a one-byte change from it, so every case
  // differs from the agreeing pair in exactly one way.
  const std::string content(300'000, 'x'); // more than one read buffer
  const std::string kept = tree.text_file("kept", content);
  const std::string copy = tree.text_file("copy", content);
  std::string other_content = content;
  // The only difference is the final byte, past the first read buffer, so a comparison that
  // stopped early would wrongly agree.
  other_content.back() = 'y';
  const std::string other = tree.text_file("other", other_content);
  // One byte shorter: 299,999 bytes against the expected 300,000, which must be refused as a
  // changed size before any bytes are compared.
  const std::string size_differs = tree.text_file("short", content.substr(1));
  const std::string hard = tree.path("hard");
  // A hard link gives kept's file a second name, so its bytes match perfectly and only the check
  // for one file under two names can refuse it.
  ASSERT_NE(CreateHardLinkW(core::long_path(hard).c_str(), core::long_path(kept).c_str(), nullptr),
            0);
  const std::uint64_t size = content.size();

  EXPECT_TRUE(core::confirm_identical(kept, copy, size));
  EXPECT_TRUE(refused_with(core::confirm_identical(kept, other, size), "differ"));
  EXPECT_TRUE(refused_with(core::confirm_identical(kept, hard, size), "are the same file"));
  EXPECT_TRUE(refused_with(core::confirm_identical(kept, size_differs, size), "changed size"));
  EXPECT_TRUE(refused_with(core::confirm_identical(kept, tree.path("gone"), size), "is gone"));
  EXPECT_TRUE(
      refused_with(core::confirm_identical(kept, tree.dir("folder"), size), "not a regular file"));
  // Each refusal and the agreement left both names in place: the comparison itself removes
  // nothing.
  EXPECT_TRUE(tree.exists("kept"));
  EXPECT_TRUE(tree.exists("copy"));
}

} // namespace
} // namespace cindral
