// The system's facts read from the fixed scripts' output, over a fake runner that answers
// recorded output: which script runs, and how each shape of output is read into records.
#include "core/windows/wide_text.hpp"
#include "platform/windows/script_system.hpp"
#include "platform/windows/scripts.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include <windows.h>

namespace cindral::platform {
namespace {

// A system whose runner answers `answer` to every script, noting the last script in `seen`.
core::SystemAccess answering(core::Result<std::string> answer, std::string* seen = nullptr) {
  // The answer is captured once and returned on every call, so each script the system runs gets
  // the same output. The seen pointer keeps only the most recent script text.
  return script_system([answer = std::move(answer), seen](std::string_view script) {
    if (seen != nullptr) {
      *seen = std::string(script);
    }
    return answer;
  });
}

// Flattens a drive into "id|label|file system|size|free", so that whole result lists compare as
// vectors of strings. For example, C:|Windows|NTFS|1000|400.
std::string text_of(const core::LocalDrive& d) {
  return d.id + "|" + d.label + "|" + d.file_system + "|" + std::to_string(d.size) + "|" +
         std::to_string(d.free);
}

// Same for a program, in the field order given in the cases' comment below.
std::string text_of(const core::InstalledProgram& p) {
  return p.name + "|" + std::to_string(p.size_kib) + "|" + p.install_date + "|" + p.publisher +
         "|" + p.location + "|" + p.uninstall + "|" + p.quiet_uninstall;
}

template <class Record> std::vector<std::string> texts_of(const std::vector<Record>& records) {
  std::vector<std::string> texts;
  for (const auto& record : records) {
    texts.push_back(text_of(record));
  }
  return texts;
}

// A single object or an array is accepted, members may come in any order and extra members are
// ignored. Array order and a trailing CRLF are kept as the script printed them.
TEST(ScriptDrives, ReadsTheScriptOutput) {
  struct Case {
    const char* name;
    const char* output;
    std::vector<std::string> drives; // id|label|file system|size|free
  };
  // The cases show which fields can drop a record. A Size that is not a positive whole number
  // drops the drive, and so do non-object elements. An unusable FreeSpace only becomes 0. A
  // FreeSpace above Size is kept unclamped. Texts of the wrong type become empty strings. In the
  // skip case only C: survives, with free 0 because FreeSpace is absent.
  const Case cases[] = {
      {"single_object",
       R"({"DeviceID":"C:","VolumeName":"Windows","Size":1000,"FreeSpace":400,"FileSystem":"NTFS"})",
       {"C:|Windows|NTFS|1000|400"}},
      {"array_in_order_with_crlf",
       "[{\"DeviceID\":\"D:\",\"Size\":10,\"FreeSpace\":1},{\"DeviceID\":\"C:\",\"Size\":20,"
       "\"FreeSpace\":2}]\r\n",
       {"D:|||10|1", "C:|||20|2"}},
      {"other_order_and_extra_members",
       R"({"FileSystem":"ext4","Extra":[1],"FreeSpace":5,"Size":8,"VolumeName":"root","DeviceID":"/"})",
       {"/|root|ext4|8|5"}},
      {"sizes_not_positive_whole_skip",
       R"([{"DeviceID":"A:","Size":0},{"DeviceID":"B:","Size":null},{"DeviceID":"E:","Size":-5},
          {"DeviceID":"F:","Size":12.5},{"DeviceID":"G:","Size":"100"},{"DeviceID":"H:"},
          7,"text",null,{"DeviceID":"C:","Size":100}])",
       {"C:|||100|0"}},
      {"free_unusable_is_zero",
       R"([{"DeviceID":"A:","Size":9,"FreeSpace":null},{"DeviceID":"B:","Size":9,"FreeSpace":-1},
          {"DeviceID":"C:","Size":9,"FreeSpace":2.5},{"DeviceID":"D:","Size":9,"FreeSpace":"2"}])",
       {"A:|||9|0", "B:|||9|0", "C:|||9|0", "D:|||9|0"}},
      {"free_above_size_kept", R"({"DeviceID":"C:","Size":9,"FreeSpace":10})", {"C:|||9|10"}},
      {"texts_of_wrong_type_are_empty",
       R"({"DeviceID":3,"VolumeName":null,"FileSystem":["NTFS"],"Size":9,"FreeSpace":0})",
       {"|||9|0"}},
      {"wrong_case_member_is_absent", R"({"DeviceID":"C:","size":9})", {}},
      {"null_output", "null", {}},
      {"empty_array", "[]", {}},
  };
  // Each case also checks that the drive query ran the drive script and no other.
  for (const auto& c : cases) {
    std::string seen;
    auto drives = answering(std::string(c.output), &seen).local_drives();
    ASSERT_TRUE(drives.ok()) << c.name << ": " << drives.error().text;
    EXPECT_EQ(texts_of(drives.value()), c.drives) << c.name;
    EXPECT_EQ(seen, scripts::kDrives);
  }
}

TEST(ScriptDrives, FailsOnRunnerFailureAndUnreadableOutput) {
  // The runner's own failure text comes back unchanged. Output the reader cannot parse, including
  // an error line printed instead of JSON, fails with "parse error" instead.
  auto failed = answering(core::fail("program not found")).local_drives();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "program not found");
  for (const char* output : {"", "\r\n", "{\"Size\":", "Get-CimInstance : Access denied"}) {
    auto drives = answering(std::string(output)).local_drives();
    ASSERT_FALSE(drives.ok()) << output;
    EXPECT_NE(drives.error().text.find("parse error"), std::string::npos);
  }
}

// Unlike the drive query, the summary never fails on bad output; it reads as zero size and zero
// count. Size and Count are read independently: for {"Count":2,"Size":12.5} the count 2 stays and
// the size becomes 0. An array holding the right object also gives zeros.
TEST(ScriptRecycleBin, ReadsTheSizeScriptOutput) {
  struct Case {
    const char* output;
    std::uint64_t size, count;
  };
  const Case cases[] = {
      {"{\r\n    \"Count\":  3,\r\n    \"Size\":  1536\r\n}\r\n", 1536, 3},
      {R"({"Size":1536,"Count":3})", 1536, 3},
      {R"({"Count":0,"Size":0})", 0, 0},
      {R"({"Count":2,"Size":12.5})", 0, 2},
      {R"({"Count":-1,"Size":"100"})", 0, 0},
      {R"({"Count":4,"Extra":true})", 0, 4},
      {R"({"count":4,"size":5})", 0, 0},
      {R"([{"Count":4,"Size":5}])", 0, 0},
      {"null", 0, 0},
      {"", 0, 0},
      {"not json", 0, 0},
  };
  for (const auto& c : cases) {
    std::string seen;
    auto summary = answering(std::string(c.output), &seen).trash_summary();
    ASSERT_TRUE(summary.ok()) << c.output;
    EXPECT_EQ(summary.value().size, c.size) << c.output;
    EXPECT_EQ(summary.value().count, c.count) << c.output;
    EXPECT_EQ(seen, scripts::kRecycleBinSize);
  }
  // Only a failure of the runner itself makes the summary fail.
  auto failed = answering(core::fail("program not found")).trash_summary();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "program not found");
}

// The bin's items as the listing script names them, looked at on disk: a "$R" item beside its
// "$I" file is listed with where it came from; anything else is not an item we can remove whole.
TEST(ScriptRecycleBin, ListsTheItemsAndRemovesOnlyThose) {
  // Two "$R" items, a file and a folder, each get their "$I" partner. Beside them sit a plain file
  // and, in the listing below, an entry with nothing on disk.
  test::TempTree tree;
  const std::string item = tree.text_file("bin/$RAB12CD.txt", "12345");
  tree.text_file("bin/$IAB12CD.txt", "info");
  tree.text_file("bin/$REF34GH/inner.bin", "123");
  tree.text_file("bin/$IEF34GH", "info");
  const std::string other = tree.text_file("bin/desktop.ini", "shell");
  // Of these four entries, only the two "$R" items present on disk with their "$I" files are
  // listed; desktop.ini and $Rgone.txt are dropped.
  const nlohmann::json output = {
      {{"Path", item}, {"Name", "report.txt"}, {"Folder", "C:\\Users\\ann\\Documents"}},
      {{"Path", tree.path("bin/$REF34GH")}, {"Name", "photos"}, {"Folder", "D:\\"}},
      {{"Path", other}, {"Name", "desktop.ini"}, {"Folder", "C:\\"}},
      {{"Path", tree.path("bin/$Rgone.txt")}, {"Name", "gone.txt"}, {"Folder", "C:\\"}}};
  std::string seen;
  const auto system = answering(output.dump(), &seen);
  auto listing = system.list_trash();
  ASSERT_TRUE(listing.ok()) << listing.error().text;
  EXPECT_EQ(seen, scripts::kRecycleBinItems);
  ASSERT_EQ(listing.value().items.size(), 2U);
  const auto& first = listing.value().items[0];
  EXPECT_EQ(first.path, item);
  // The info name is the item's name with "$R" turned into "$I": $RAB12CD.txt gives $IAB12CD.txt.
  // The original path joins Folder and Name; "D:\\" plus "photos" gives D:\photos, with no doubled
  // separator.
  EXPECT_EQ(first.info, "$IAB12CD.txt");
  EXPECT_EQ(first.original_path, "C:\\Users\\ann\\Documents\\report.txt");
  // Sizes are measured on disk: 5 bytes of "12345" for the file, and the 3 bytes inside the folder
  // item.
  EXPECT_EQ(first.size, 5U);
  EXPECT_FALSE(first.is_dir);
  EXPECT_TRUE(listing.value().items[1].is_dir);
  EXPECT_EQ(listing.value().items[1].size, 3U);
  EXPECT_EQ(listing.value().items[1].original_path, "D:\\photos");

  // Emptying removes the two listed items and their "$I" files, nothing else.
  auto removed = system.remove_trash(listing.value());
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(removed.value().errors.empty());
  // The count is of items, so the two "$I" files removed with them do not add to it.
  EXPECT_EQ(removed.value().deleted_count, 2U);
  for (const char* gone :
       {"bin/$RAB12CD.txt", "bin/$IAB12CD.txt", "bin/$REF34GH", "bin/$IEF34GH"}) {
    EXPECT_FALSE(tree.exists(gone)) << gone;
  }
  EXPECT_TRUE(tree.exists("bin/desktop.ini"));
}

// An item whose name another item took since the listing stays, with its "$I" file.
TEST(ScriptRecycleBin, AnItemReplacedSinceTheListingStays) {
  test::TempTree tree;
  const std::string item = tree.text_file("bin/$RX.txt", "old");
  tree.text_file("bin/$IX.txt", "info");
  const nlohmann::json output = {{{"Path", item}, {"Name", "x.txt"}, {"Folder", "C:\\"}}};
  const auto system = answering(output.dump());
  auto listing = system.list_trash();
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(listing.value().items.size(), 1U);
  // The file at the listed path is swapped for a different one after the listing. The removal must
  // then leave both the new file and the "$I" file in place.
  tree.text_file("bin/$RX.new", "new");
  ASSERT_NE(MoveFileExW(core::long_path(tree.path("bin/$RX.new")).c_str(),
                        core::long_path(item).c_str(), MOVEFILE_REPLACE_EXISTING),
            0);
  auto removed = system.remove_trash(listing.value());
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed.value().deleted_count, 0U);
  EXPECT_EQ(tree.read("bin/$RX.txt"), "new");
  EXPECT_TRUE(tree.exists("bin/$IX.txt"));
}

TEST(ScriptRecycleBin, AnEmptyBinPrintsNothingAndUnreadableOutputFails) {
  // Blank output means an empty bin, not a parse error, which differs from the drive and program
  // queries. Non-JSON output still fails.
  auto empty = answering(std::string("\r\n")).list_trash();
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().items.empty());
  EXPECT_FALSE(answering(std::string("not json")).list_trash().ok());
  auto failed = answering(core::fail("program not found")).list_trash();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "program not found");
}

TEST(ScriptPrograms, ReadsTheInventoryScriptOutput) {
  struct Case {
    const char* name;
    const char* output;
    std::vector<std::string> programs; // name|KiB|date|publisher|location|uninstall|quiet
  };
  // The cases show how each record is read. A numeric InstallDate becomes empty, and padding in a
  // name is kept. The date is passed on as recorded, neither trimmed nor checked. A record needs a
  // string DisplayName and a positive whole EstimatedSize, up to the largest uint64. Script order
  // and duplicates are kept, with no sorting or merging here.
  const Case cases[] = {
      {"single_object_all_members",
       R"j({"DisplayName":"7-Zip 23.01 (x64)","EstimatedSize":2048,"InstallDate":"20240115",
           "Publisher":"Igor Pavlov","InstallLocation":"C:\\Program Files\\7-Zip\\",
           "UninstallString":"\"C:\\Program Files\\7-Zip\\Uninstall.exe\"",
           "QuietUninstallString":"\"C:\\Program Files\\7-Zip\\Uninstall.exe\" /S"})j",
       {"7-Zip 23.01 (x64)|2048|20240115|Igor Pavlov|C:\\Program Files\\7-Zip\\|"
        "\"C:\\Program Files\\7-Zip\\Uninstall.exe\"|"
        "\"C:\\Program Files\\7-Zip\\Uninstall.exe\" /S"}},
      {"absent_and_wrong_types_are_empty_texts",
       R"({"EstimatedSize":1,"Publisher":5,"InstallLocation":null,"UninstallString":["x"],
           "QuietUninstallString":{},"InstallDate":20240115,"DisplayName":" Padded "})",
       {" Padded |1|||||"}},
      {"date_as_recorded",
       R"({"DisplayName":"A","EstimatedSize":1,"InstallDate":" 2024 "})",
       {"A|1| 2024 ||||"}},
      {"skips_without_text_name_or_positive_whole_size",
       R"([{"DisplayName":"zero","EstimatedSize":0},{"DisplayName":"neg","EstimatedSize":-5},
           {"DisplayName":"frac","EstimatedSize":12.5},{"DisplayName":"none"},
           {"DisplayName":"text","EstimatedSize":"10"},{"DisplayName":42,"EstimatedSize":10},
           {"displayname":"case","EstimatedSize":10},{"EstimatedSize":10},3,null,"x",
           {"DisplayName":"kept","EstimatedSize":3}])",
       {"kept|3|||||"}},
      {"script_order_and_duplicates_kept",
       R"([{"DisplayName":"Small","EstimatedSize":1},{"DisplayName":"Big","EstimatedSize":9},
           {"DisplayName":"Small","EstimatedSize":1}])",
       {"Small|1|||||", "Big|9|||||", "Small|1|||||"}},
      {"largest_whole_size",
       R"({"DisplayName":"Huge","EstimatedSize":18446744073709551615})",
       {"Huge|18446744073709551615|||||"}},
      {"null_output", "null", {}},
      {"empty_array", "[]\r\n", {}},
  };
  // Each case also checks that the inventory script was the one run.
  for (const auto& c : cases) {
    std::string seen;
    auto programs = answering(std::string(c.output), &seen).installed_programs();
    ASSERT_TRUE(programs.ok()) << c.name << ": " << programs.error().text;
    EXPECT_EQ(texts_of(programs.value()), c.programs) << c.name;
    EXPECT_EQ(seen, scripts::kInstalledApps);
  }
}

TEST(ScriptPrograms, FailsOnRunnerFailureAndUnreadableOutput) {
  // The runner's error text is passed through verbatim, trailing CRLF included. Script output, by
  // contrast, is trimmed before it is parsed.
  auto failed = answering(core::fail("boom\r\n")).installed_programs();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "boom\r\n");
  for (const char* output : {"", "  \r\n", "[{\"DisplayName\":\"A\"", "not json"}) {
    auto programs = answering(std::string(output)).installed_programs();
    ASSERT_FALSE(programs.ok()) << output;
    EXPECT_NE(programs.error().text.find("parse error"), std::string::npos);
  }
}

} // namespace
} // namespace cindral::platform
