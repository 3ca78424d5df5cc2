// The fixed script texts and the shared reader of their output.
#include "platform/windows/script_reader.hpp"
#include "platform/windows/scripts.hpp"

#include <gtest/gtest.h>

namespace cindral::platform {
namespace {

// Each text is compared whole, so any change to a script's wording, indentation or line breaks
// fails here, including the leading newline and the trailing spaces. For three of the texts the
// length is pinned as well, which makes a difference in whitespace alone easy to spot.
TEST(Scripts, TextsArePinned) {
  EXPECT_EQ(platform::scripts::kDrives.size(), 213U);
  EXPECT_EQ(platform::scripts::kDrives,
            "\n        Get-CimInstance -ClassName Win32_LogicalDisk |\n"
            "        Where-Object { $_.DriveType -eq 3 } |\n"
            "        Select-Object DeviceID, VolumeName, Size, FreeSpace, "
            "FileSystem |\n"
            "        ConvertTo-Json -Compress\n    ");
  EXPECT_EQ(platform::scripts::kRecycleBinSize.size(), 367U);
  EXPECT_EQ(platform::scripts::kRecycleBinSize,
            "\n        $shell = New-Object -ComObject Shell.Application\n"
            "        $bin = $shell.NameSpace(0xA)\n"
            "        $items = $bin.Items()\n"
            "        $totalSize = 0\n"
            "        $count = $items.Count\n"
            "        foreach ($item in $items) {\n"
            "            $totalSize += $bin.GetDetailsOf($item, 2) -replace '[^\\d]', ''\n"
            "        }\n"
            "        @{ Count = $count; Size = $totalSize } | ConvertTo-Json\n    ");
  EXPECT_EQ(platform::scripts::kRecycleBinItems,
            "\n        $shell = New-Object -ComObject Shell.Application\n"
            "        $bin = $shell.NameSpace(0xA)\n"
            "        @(foreach ($item in $bin.Items()) {\n"
            "            [pscustomobject]@{ Path = $item.Path; Name = $item.Name; Folder = "
            "$bin.GetDetailsOf($item, 1) }\n"
            "        }) | ConvertTo-Json -Compress\n    ");
  EXPECT_EQ(platform::scripts::kInstalledApps.size(), 638U);
  EXPECT_EQ(platform::scripts::kInstalledApps,
            "\n        Get-ItemProperty "
            "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*,\n"
            "                         "
            "HKLM:\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*,\n"
            "                         "
            "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\* -ErrorAction "
            "SilentlyContinue |\n"
            "        Where-Object { $_.DisplayName -and $_.EstimatedSize -and -not "
            "$_.SystemComponent -and -not $_.ParentKeyName } |\n"
            "        Select-Object DisplayName, EstimatedSize, InstallDate, Publisher, "
            "InstallLocation, UninstallString, QuietUninstallString |\n"
            "        Sort-Object EstimatedSize -Descending |\n"
            "        ConvertTo-Json -Compress\n    ");
}

// The reader accepts exactly one JSON value once the surrounding spaces, CR and LF are trimmed. A
// bare null counts as a value. Empty or blank output, a truncated array, two values in a row, a
// leading warning line and a string with an invalid byte sequence all fail.
TEST(ScriptReader, ReadsOneTrimmedValueOrDescribesTheProblem) {
  struct Case {
    const char* output;
    bool ok;
  };
  const Case cases[] = {
      {"{\"a\":1}\r\n", true},
      {"  \n[1,2]\n\n", true},
      {"null", true},
      {"", false},
      {" \r\n ", false},
      {"[1,2", false},
      {"{} {}", false},
      {"WARNING: x", false},
      {"\"bad \xff utf-8\"", false},
  };
  for (const auto& c : cases) {
    auto value = read_script_json(c.output);
    EXPECT_EQ(value.ok(), c.ok) << c.output;
    // Every failure, whatever its cause, mentions "parse error". The script system tests below
    // look for the same words.
    if (!value.ok()) {
      EXPECT_NE(value.error().text.find("parse error"), std::string::npos) << value.error().text;
    }
  }
}

// Anything that is not an array, even null, becomes a one-element list. An array's elements come
// back as pointers, so the nested case checks through front(). A nested array stays one element
// and is not flattened.
TEST(ScriptReader, ArrayOrOne) {
  EXPECT_EQ(as_list(Json::parse("[1,2,3]")).size(), 3U);
  EXPECT_EQ(as_list(Json::parse("[]")).size(), 0U);
  EXPECT_EQ(as_list(Json::parse("{\"a\":1}")).size(), 1U);
  EXPECT_EQ(as_list(Json::parse("null")).size(), 1U);
  EXPECT_EQ(*as_list(Json::parse("[[1]]")).front(), Json::parse("[1]"));
}

// Member names match exactly, with case mattering, so "Size" and "size" are different members and
// "SIZE" finds neither.
TEST(ScriptReader, MembersByExactNameAndType) {
  const Json value = Json::parse(R"({"Size":5,"size":7,"Neg":-1,"Frac":12.5,"Whole":3.0,
      "Big":18446744073709551615,"Huge":18446744073709551616,"Text":"5","Null":null,"Name":"x"})");
  struct Case {
    const char* name;
    std::optional<std::uint64_t> whole;
  };
  // Only integers from 0 to UINT64_MAX count as whole. A negative, a fraction, 3.0 written with a
  // decimal point, the value one past UINT64_MAX, the string "5" and null each give nullopt.
  const Case cases[] = {{"Size", 5},  {"size", 7},   {"SIZE", std::nullopt}, {"Neg", {}},
                        {"Frac", {}}, {"Whole", {}}, {"Big", UINT64_MAX},    {"Huge", {}},
                        {"Text", {}}, {"Null", {}},  {"Missing", {}}};
  for (const auto& c : cases) {
    EXPECT_EQ(member_whole(value, c.name), c.whole) << c.name;
  }
  // When a member is missing, differently cased or not a string, member_text gives an empty string
  // and member_string gives nullptr. On an array or a bare string, no member is ever found.
  EXPECT_EQ(member_text(value, "Name"), "x");
  EXPECT_EQ(member_text(value, "name"), "");
  EXPECT_EQ(member_text(value, "Size"), "");
  EXPECT_EQ(member_string(value, "Null"), nullptr);
  EXPECT_EQ(member_whole(Json::parse("[5]"), "Size"), std::nullopt);
  EXPECT_EQ(member_text(Json::parse("\"Name\""), "Name"), "");
}

} // namespace
} // namespace cindral::platform
