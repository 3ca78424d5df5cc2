// The Windows platform layer where Wine runs it for real: the recycle bin through the shell's
// file operation (Wine puts recycled items in the host's freedesktop trash, which scripts/wine-run
// keeps inside the build folder), the command-line quoting read back by the system's own parser,
// a detached start, and the known folders. The first argument is always a plain program name:
// the system reads the program's own name without backslash escapes.
#include "core/walk.hpp"
#include "core/windows/wide_text.hpp"
#include "platform/platform.hpp"
#include "support/temp_tree.hpp"
#include "windows/support/recycle_bin_count.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace cindral {
namespace {

using test::items_in_recycle_bin;

TEST(PlatformWindows, MoveToTrashPutsTheItemInTheBinAndNothingElse) {
  test::TempTree tree;
  const std::string doomed = tree.text_file("doomed.txt", "bytes");
  tree.text_file("neighbour.txt", "stays");
  const std::int64_t before = items_in_recycle_bin();
  ASSERT_GE(before, 0) << "the recycle bin cannot be counted";

  ASSERT_TRUE(platform::move_to_trash(doomed, {}));
  EXPECT_FALSE(tree.exists("doomed.txt"));
  EXPECT_TRUE(tree.exists("neighbour.txt"));
  // Gone from its folder is not enough: it must be in the bin, restorable.
  EXPECT_EQ(items_in_recycle_bin(), before + 1);
}

TEST(PlatformWindows, MoveToTrashFailsOnAMissingItem) {
  test::TempTree tree;
  const std::int64_t before = items_in_recycle_bin();
  EXPECT_FALSE(platform::move_to_trash(tree.path("never-there"), {}));
  EXPECT_EQ(items_in_recycle_bin(), before);
}

TEST(PlatformWindows, CommandLinesParseBackIntoTheSameArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {"prog", ""},
      {"prog", "two words", "tab\there"},
      {"prog", "\"", "\"\"", "a\"b", "a\\\"b", "a\\\\\"b"},
      {"prog", "\\", "\\\\", "a\\", "a\\\\", "end\\\\\""},
      {"prog", "C:\\Program Files\\x\\", "\\\\server\\share\\", " lead", "trail "},
      {"prog", "%PATH%", "a&b|c<d>e^f", "*?", "caf\xC3\xA9 \xE2\x9C\x93"},
  };
  for (const auto& args : cases) {
    const std::wstring line = core::widen(platform::windows_command_line(args));
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) {
      back.push_back(core::narrow(parsed[i]));
    }
    LocalFree(parsed);
    EXPECT_EQ(back, args) << platform::windows_command_line(args);
  }
}

TEST(PlatformWindows, StartDetachedStartsAProgramAndFailsOnAMissingOne) {
  EXPECT_TRUE(platform::start_detached({"cmd", "/C", "exit", "0"}));
  const auto missing = platform::start_detached({"definitely-not-a-program-xyz", "arg"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text.find("(os error 2)"), std::string::npos) << missing.error().text;
}

TEST(PlatformWindows, KnownFoldersAndTempFoldersAreAbsoluteAndExist) {
  const core::Places places = platform::resolve_places();
  for (const std::string* folder :
       {&places.home, &places.temp, &places.data_home, &places.cache_home}) {
    ASSERT_GE(folder->size(), 3U);
    EXPECT_EQ(folder->substr(1, 2), ":\\") << *folder;
    EXPECT_TRUE(core::path_metadata(*folder, true).has_value()) << *folder;
  }
  EXPECT_EQ(platform::user_temp_folder(places).rfind(places.home, 0), 0U);
}

} // namespace
} // namespace cindral
