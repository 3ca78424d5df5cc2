// Compact JSON of records: key order, escaping, and file names that are not UTF-8.
#include "core/json_out.hpp"

#include <gtest/gtest.h>

namespace cindral::test {
namespace {

using core::to_json_text;

// Keys are written in the order the aggregate initializer takes the fields, not sorted, so
// "letter" precedes "name" and "fs_type" precedes "reserved".
TEST(JsonOut, KeysFollowRecordOrder) {
  core::DriveInfo drive{"/", "root", 100, 40, 60, "ext4", 7};
  EXPECT_EQ(to_json_text(drive), R"({"letter":"/","name":"root","total":100,"free":40,"used":60,)"
                                 R"("fs_type":"ext4","reserved":7})");
  core::FileInfo file{"/h/d.img", "d.img", 9000000, 4096, "2020-01-01T00:00:00",
                      "",         "img",   false,   true, "2049:12"};
  // Field types show in the text: sizes are bare integers, is_dir and sparse are JSON booleans,
  // and file_id is a quoted string even though it holds digits.
  EXPECT_EQ(to_json_text(file),
            R"({"path":"/h/d.img","name":"d.img","size":9000000,"disk_size":4096,)"
            R"("modified":"2020-01-01T00:00:00","accessed":"","ext":"img","is_dir":false,)"
            R"("sparse":true,"file_id":"2049:12"})");
  core::CategoryInfo category{"Downloads", "x", 10, 12, 3, {"/h/Downloads"}, false};
  EXPECT_EQ(to_json_text(category),
            R"({"name":"Downloads","icon":"x","size":10,"disk_size":12,"items":3,)"
            R"("paths":["/h/Downloads"],"complete":false})");
  // A default AppInfo writes "" for its strings, 0 for its sizes, null for days_since_used and []
  // for cache_paths, so every key is present even when unset.
  core::AppInfo app;
  app.name = "A";
  EXPECT_EQ(to_json_text(app),
            R"({"name":"A","size":0,"publisher":"","install_date":"","location":"",)"
            R"("uninstall_string":"","quiet_uninstall_string":"","last_used":"",)"
            R"("days_since_used":null,"last_used_source":"","cache_size":0,"cache_paths":[]})");
  // days_since_used is signed, and a negative value is written as given rather than being turned
  // into null or 0.
  app.days_since_used = -3;
  EXPECT_NE(to_json_text(app).find(R"("days_since_used":-3,)"), std::string::npos);
}

// Nesting is recursive: a folder entry carries its children in full, and a file entry still writes
// "children":[]. Each crumb is an object with name before path, and from_file comes last, after
// the children.
TEST(JsonOut, ExploreRecordsKeepTheirKeyOrderAndNestTheTreemapLevel) {
  core::ExploreEntry file{"a.mp4", "/h/v/a.mp4",          "file",  5,  8,
                          0,       "2020-01-01T00:00:00", "media", "", {}};
  core::ExploreEntry folder{"v", "/h/v", "folder", 5, 8, 1, "", "media", "", {file}};
  core::ExploreFolder listed{"/h", "/h", 5, 8, 2, true, {{"/h", "/h"}}, 1, 0, {folder}};
  EXPECT_EQ(to_json_text(listed),
            R"({"path":"/h","name":"/h","size":5,"disk_size":8,"items":2,"complete":true,)"
            R"("crumbs":[{"name":"/h","path":"/h"}],"total_children":1,"offset":0,"children":[)"
            R"({"name":"v","path":"/h/v","kind":"folder","size":5,"disk_size":8,"items":1,)"
            R"("modified":"","group":"media","note":"","children":[)"
            R"({"name":"a.mp4","path":"/h/v/a.mp4","kind":"file","size":5,"disk_size":8,)"
            R"("items":0,"modified":"2020-01-01T00:00:00","group":"media","note":"",)"
            R"("children":[]}]}],"from_file":false})");
}

// What went for good and what moved to the trash are apart in every record that says so.
TEST(JsonOut, CleaningRecordsKeepTheirKeyOrder) {
  // freed_space and moved_to_trash are separate figures in one DeleteResult. Each OutcomeKind is
  // written as a lowercase word: gone, refused, missing or failed.
  core::DeleteResult result{5, 1, {"b: refused"}, 8192, {}};
  result.outcomes = {{"a", core::OutcomeKind::gone, ""},
                     {"b", core::OutcomeKind::refused, "b: refused"},
                     {"c", core::OutcomeKind::missing, "c: not there"},
                     {"d", core::OutcomeKind::failed, "d: busy"}};
  EXPECT_EQ(to_json_text(result),
            R"({"freed_space":5,"deleted_count":1,"errors":["b: refused"],"moved_to_trash":8192,)"
            R"("outcomes":[{"path":"a","kind":"gone","message":""},)"
            R"({"path":"b","kind":"refused","message":"b: refused"},)"
            R"({"path":"c","kind":"missing","message":"c: not there"},)"
            R"({"path":"d","kind":"failed","message":"d: busy"}]})");
  // Here the moved figures, 5 bytes and 8 bytes of disk, sit apart from the remaining size and
  // disk_size, which are both 0, so neither pair is folded into the other.
  core::ExploreTrashResult trashed{"/h/v", 5, 8, 0, 0, {{"/h/v", core::OutcomeKind::gone, ""}}};
  EXPECT_EQ(to_json_text(trashed),
            R"({"path":"/h/v","moved_to_trash":5,"moved_to_trash_disk":8,"size":0,"disk_size":0,)"
            R"("outcomes":[{"path":"/h/v","kind":"gone","message":""}]})");
  // details is an array of objects whose keys follow the same path, size, disk_size, files order
  // for every entry.
  core::TempInfo temp{10, 4096, 1, {{"/t", 10, 4096, 1}}};
  EXPECT_EQ(to_json_text(temp),
            R"({"total_size":10,"total_disk_size":4096,"total_files":1,)"
            R"("details":[{"path":"/t","size":10,"disk_size":4096,"files":1}]})");
  EXPECT_EQ(to_json_text(core::RecycleBinInfo{3, 2, 8192}),
            R"({"size":3,"count":2,"disk_size":8192})");
  // A CleanPlan writes its item objects with original_path last and the record's "more" count
  // after the items array.
  core::CleanPlan plan{7, "empty_trash", 2, 3, 8192, {{"/t/files/a", "a", 1, 4096, false, "/h/a"}},
                       1};
  EXPECT_EQ(to_json_text(plan),
            R"({"plan_id":7,"action":"empty_trash","count":2,"size":3,"disk_size":8192,)"
            R"("items":[{"path":"/t/files/a","name":"a","size":1,"disk_size":4096,)"
            R"("is_dir":false,"original_path":"/h/a"}],"more":1})");
}

TEST(JsonOut, VerifiedDuplicatesKeepTheirKeyOrder) {
  // The leading boolean becomes "complete":false, ahead of the skipped count and the groups array.
  core::VerifiedDuplicates listed{
      false, 3, {{7, 10, 2, 10, {{"/h/a/x", "x", "/h/a", "2020-01-01T00:00:00", 10, 4096}}}}};
  EXPECT_EQ(to_json_text(listed),
            R"({"complete":false,"skipped":3,"groups":[{"id":7,"size":10,"count":2,)"
            R"("wasted_space":10,"files":[{"path":"/h/a/x","name":"x","folder":"/h/a",)"
            R"("modified":"2020-01-01T00:00:00","size":10,"disk_size":4096}]}]})");
  // Every one of the fourteen status fields is written, including the zero counters and an empty
  // error string.
  core::DuplicatesStatus status{"running", "/h", 1, 2, 1, 30, 20, "/h/a/x", 0, 0, 0, 5, false, ""};
  EXPECT_EQ(to_json_text(status),
            R"({"state":"running","root":"/h","min_size":1,"files":2,"files_hashed":1,)"
            R"("bytes_to_hash":30,"bytes_hashed":20,"current_file":"/h/a/x","skipped":0,)"
            R"("groups":0,"wasted_space":0,"elapsed_ms":5,"complete":false,"error":""})");
}

// The history's records: a point without a snapshot has a null id, a summary without two
// snapshots a null date, a drive without a trend null days.
TEST(JsonOut, HistoryRecordsKeepTheirKeyOrder) {
  // An empty std::optional is written as null, both for a numeric id and for a string such as
  // since. Negative deltas such as -6 and -4096 keep their sign.
  core::ChangesReport report{{7, "2026-01-01T00:00:00", "/h"},
                             {std::nullopt, "2026-01-02T00:00:00", "/h"},
                             {{"/h/a", "shrank", 10, 4, -6, 4096, 0, -4096}},
                             {{"/h/b.iso", 60, 64, "2025-12-31T00:00:00"}}};
  EXPECT_EQ(to_json_text(report),
            R"({"from":{"id":7,"time":"2026-01-01T00:00:00","root":"/h"},)"
            R"("to":{"id":null,"time":"2026-01-02T00:00:00","root":"/h"},)"
            R"("changes":[{"path":"/h/a","status":"shrank","apparent_before":10,)"
            R"("apparent_after":4,"apparent_delta":-6,"disk_before":4096,"disk_after":0,)"
            R"("disk_delta":-4096}],"new_large_files":[{"path":"/h/b.iso","size":60,)"
            R"("disk_size":64,"modified":"2025-12-31T00:00:00"}]})");
  core::SnapshotList list{{{3, "2026-01-01T00:00:00", "/h", 1, 2, 3}}};
  EXPECT_EQ(to_json_text(list), R"({"snapshots":[{"id":3,"time":"2026-01-01T00:00:00",)"
                                R"("root":"/h","apparent":1,"disk":2,"entries":3}]})");
  EXPECT_EQ(to_json_text(core::GrowthSummary{std::nullopt, "/h", 0, {}}),
            R"({"since":null,"root":"/h","disk_delta":0,"folders":[]})");
  EXPECT_EQ(to_json_text(core::GrowthSummary{"2026-01-01T00:00:00", "/h", -5, {{"/h/a", -5}}}),
            R"({"since":"2026-01-01T00:00:00","root":"/h","disk_delta":-5,)"
            R"("folders":[{"path":"/h/a","disk_delta":-5}]})");
  EXPECT_EQ(to_json_text(core::DriveTrend{std::nullopt, 2}),
            R"({"days_until_full":null,"points":2})");
  // A fractional days_until_full is written as a plain decimal, 12.5, rather than rounded to an
  // integer.
  EXPECT_EQ(to_json_text(core::DriveTrend{12.5, 4}), R"({"days_until_full":12.5,"points":4})");
  EXPECT_EQ(to_json_text(core::HistoryNotice{"x"}), R"({"notice":"x"})");
  // A record with no fields still writes an object, "{}", not null or an empty string.
  EXPECT_EQ(to_json_text(core::Empty{}), "{}");
}

TEST(JsonOut, EscapingAndUnicode) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\Users", R"("C:\\Users")"},
      {"a\nb\tc\x01", R"("a\nb\tc\u0001")"},
      {"caf\xC3\xA9 \xF0\x9F\x93\x81", "\"caf\xC3\xA9 \xF0\x9F\x93\x81\""}, // kept as UTF-8
      {"bad\xFFname", "\"bad\xEF\xBF\xBDname\""},                           // U+FFFD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json_text(c.in), c.out);
  }
}

TEST(JsonOut, ScalarsAndLists) {
  // core::Null writes null and an empty vector writes [], each as a bare value with no wrapping
  // object.
  EXPECT_EQ(to_json_text(true), "true");
  EXPECT_EQ(to_json_text(core::Null{}), "null");
  EXPECT_EQ(to_json_text(std::vector<core::DriveInfo>{}), "[]");
  // The omitted third member, disk_size, is value-initialized to 0 by aggregate initialization.
  // 18446744073709551615 is written digit for digit with no rounding through a double.
  core::RecycleBinInfo bin{18446744073709551615ULL, 0};
  EXPECT_EQ(to_json_text(bin), R"({"size":18446744073709551615,"count":0,"disk_size":0})");
}

} // namespace
} // namespace cindral::test
