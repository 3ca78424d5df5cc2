// get_installed_apps over a fake system: the listed programs shown as AppInfo records.
#include "commands/commands.hpp"
#include "core/json_out.hpp"
#include "support/fake_system.hpp"

#include <gtest/gtest.h>

namespace cindral::cmd {
namespace {

// Builds an Env whose only replaced system call is installed_programs, which returns the given
// listing or failure on every call. Every other SystemAccess member stays as
// unavailable_system("unexpected") set it, so the command under test is expected to reach only the
// listing.
core::Env env_listing_programs(core::Result<std::vector<core::InstalledProgram>> listed) {
  core::SystemAccess system = core::unavailable_system("unexpected");
  // The lambda captures the Result by value, so the returned Env owns its own copy of the listing
  // and outlives the argument.
  system.installed_programs = [listed] { return listed; };
  return test::env_with_system(std::move(system));
}

// A listing entry with only a name, a size in KiB and an optional raw install date. The other four
// strings are "" and the use record is empty, so no last use is known. For example, program("Big",
// 9) is shown with size 9216, which is 9 × 1024 bytes.
core::InstalledProgram program(std::string name, std::uint64_t kib, std::string date = "") {
  return {std::move(name), kib, std::move(date), "", "", "", "", {}};
}

// The fields taken from the listing, as compact JSON (the usage fields are "", null, 0, [] here).
std::string read_fields(const core::AppInfo& app) {
  auto json = core::to_json(app);
  // These five usage and cache keys are removed, so a change in how usage or cache is filled
  // leaves the listed-field comparison untouched. last_used and days_since_used are checked on
  // their own in the loop below.
  for (const char* key :
       {"last_used", "days_since_used", "last_used_source", "cache_size", "cache_paths"}) {
    json.erase(key);
  }
  // Compact output keeps the record's key order, so each expected string pins both the values and
  // the order of the keys.
  return core::dump_compact(json);
}

TEST(GetInstalledApps, ShowsTheListedPrograms) {
  struct Case {
    const char* name;
    std::vector<core::InstalledProgram> listed;
    std::vector<std::string> apps; // each record's listed fields as JSON text
  };
  // In "all_fields", 2048 KiB becomes 2097152 bytes and 20240115 becomes 2024-01-15. UINT64_MAX /
  // 1024 is 18014398509481983, the largest KiB count whose byte value, 18446744073709550592, still
  // fits in 64 bits. One KiB more would pass 2^64, and the size is instead held at UINT64_MAX.
  const Case cases[] = {
      {"all_fields",
       {{"7-Zip 23.01 (x64)",
         2048,
         "20240115",
         "Igor Pavlov",
         "C:\\Program Files\\7-Zip\\",
         "\"C:\\Program Files\\7-Zip\\Uninstall.exe\"",
         "\"C:\\Program Files\\7-Zip\\Uninstall.exe\" /S",
         {}}},
       {R"j({"name":"7-Zip 23.01 (x64)","size":2097152,"publisher":"Igor Pavlov",)j"
        R"("install_date":"2024-01-15","location":"C:\\Program Files\\7-Zip\\",)"
        R"("uninstall_string":"\"C:\\Program Files\\7-Zip\\Uninstall.exe\"",)"
        R"("quiet_uninstall_string":"\"C:\\Program Files\\7-Zip\\Uninstall.exe\" /S"})"}},
      {"names_as_given",
       {program(" Padded ", 1)},
       {R"({"name":" Padded ","size":1024,"publisher":"","install_date":"","location":"",)"
        R"("uninstall_string":"","quiet_uninstall_string":""})"}},
      {"order_and_duplicates_kept",
       {program("Small", 1), program("Big", 9), program("Small", 1)},
       {R"({"name":"Small","size":1024,"publisher":"","install_date":"","location":"",)"
        R"("uninstall_string":"","quiet_uninstall_string":""})",
        R"({"name":"Big","size":9216,"publisher":"","install_date":"","location":"",)"
        R"("uninstall_string":"","quiet_uninstall_string":""})",
        R"({"name":"Small","size":1024,"publisher":"","install_date":"","location":"",)"
        R"("uninstall_string":"","quiet_uninstall_string":""})"}},
      {"largest_exact_size",
       {program("Edge", UINT64_MAX / 1024)},
       {R"({"name":"Edge","size":18446744073709550592,"publisher":"","install_date":"",)"
        R"("location":"","uninstall_string":"","quiet_uninstall_string":""})"}},
      {"huge_size_saturates",
       {program("Huge", UINT64_MAX / 1024 + 1)},
       {R"({"name":"Huge","size":18446744073709551615,"publisher":"","install_date":"",)"
        R"("location":"","uninstall_string":"","quiet_uninstall_string":""})"}},
      {"none", {}, {}},
  };
  // Each case runs through the real command, and its name is streamed into every failure message
  // so a failing row can be told apart.
  for (const auto& c : cases) {
    auto apps = get_installed_apps(env_listing_programs(c.listed));
    ASSERT_TRUE(apps.ok()) << c.name << ": " << apps.error().text;
    std::vector<std::string> got;
    for (const auto& app : apps.value()) {
      got.push_back(read_fields(app));
      // With no use record in the listing, last_used stays "" and days_since_used stays empty,
      // which JSON writes as null.
      EXPECT_EQ(app.last_used, "") << c.name;
      EXPECT_FALSE(app.days_since_used.has_value()) << c.name;
    }
    // The whole vector is compared, so order, count and duplicates all matter. "none" expects an
    // empty list, not an error.
    EXPECT_EQ(got, c.apps) << c.name;
  }
}

TEST(GetInstalledApps, TheLastUseTheSystemRecorded) {
  // 1'700'000'000 seconds after the Unix epoch is 2023-11-14T22:13:20 in UTC, and 1'600'000'000 is
  // 2020-09-13T12:26:40. The expected texts are those instants with no zone suffix.
  auto used = program("Zqxv Recorded", 1);
  used.use.recently_used = core::FileTime{1'700'000'000, 0};
  auto read = program("Zqxv Read", 1);
  read.use.executable_read = core::FileTime{1'600'000'000, 0};
  // The third program has neither time, so both last_used and last_used_source stay "".
  auto apps = get_installed_apps(env_listing_programs(std::vector{used, read, program("Zqxv", 1)}));
  ASSERT_TRUE(apps.ok()) << apps.error().text;
  ASSERT_EQ(apps.value().size(), 3U);
  EXPECT_EQ(apps.value()[0].last_used, "2023-11-14T22:13:20");
  // A recently_used time is reported with source "recently-used", and an executable_read time with
  // "access-time".
  EXPECT_EQ(apps.value()[0].last_used_source, "recently-used");
  EXPECT_EQ(apps.value()[1].last_used, "2020-09-13T12:26:40");
  EXPECT_EQ(apps.value()[1].last_used_source, "access-time");
  EXPECT_EQ(apps.value()[2].last_used, "");
  EXPECT_EQ(apps.value()[2].last_used_source, "");
}

TEST(GetInstalledApps, InstallDateForms) {
  struct Case {
    const char* recorded;
    const char* shown;
  };
  // Per this table, eight ASCII digits left after trimming are shown as YYYY-MM-DD without any
  // check that they form a date, so 20241399 becomes 2024-13-99. Other forms are only trimmed:
  // seven digits, a letter O, full-width digits, dashes or slashes. Whitespace alone becomes "".
  const Case cases[] = {
      {"20240115", "2024-01-15"},
      {"  20240115 \t", "2024-01-15"},
      {"20241399", "2024-13-99"},
      {"2024-01-15", "2024-01-15"},
      {" 15/01/2024 ", "15/01/2024"},
      {"2024011", "2024011"},
      {"2024O115", "2024O115"},
      {"", ""},
      {" \r\n", ""},
      {"２０２４０１１５", "２０２４０１１５"},
  };
  for (const auto& c : cases) {
    auto apps = get_installed_apps(env_listing_programs(std::vector{program("A", 1, c.recorded)}));
    ASSERT_TRUE(apps.ok()) << c.recorded;
    ASSERT_EQ(apps.value().size(), 1U) << c.recorded;
    EXPECT_EQ(apps.value()[0].install_date, c.shown) << c.recorded;
  }
}

TEST(GetInstalledApps, FailsWithTheSystemsError) {
  // The system's failure text passes through unchanged, trailing "\r\n" included, neither trimmed
  // nor reworded.
  auto failed = get_installed_apps(env_listing_programs(core::fail("boom\r\n")));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "boom\r\n");
}

} // namespace
} // namespace cindral::cmd
