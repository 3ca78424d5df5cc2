// get_drives over a fake system: the drives it lists, shown in its order with their used space.
#include "commands/commands.hpp"
#include "core/json_out.hpp"
#include "support/fake_system.hpp"

#include <gtest/gtest.h>

namespace cindral::cmd {
namespace {

// Builds an Env whose system fails every call with the text "unexpected", except local_drives,
// which returns the given list. The lambda holds its own copy of the list, so the Env can be used
// after the argument is gone.
core::Env env_listing_drives(std::vector<core::LocalDrive> drives) {
  core::SystemAccess system = core::unavailable_system("unexpected");
  system.local_drives = [drives]() -> core::Result<std::vector<core::LocalDrive>> {
    return drives;
  };
  return test::env_with_system(std::move(system));
}

// Each case gives the drives the system lists and the exact JSON text get_drives must produce.
// "used" is total minus free, and stays at zero when free exceeds total: 9 total and 10 free gives
// 0. A drive given no sixth value shows reserved 0, and drives keep the order they were listed in.
TEST(GetDrives, ShowsTheListedDrives) {
  struct Case {
    const char* name;
    std::vector<core::LocalDrive> listed;
    const char* drives; // the answer as JSON text
  };
  const Case cases[] = {
      {"one",
       {{"C:", "Windows", "NTFS", 1000, 400}},
       R"([{"letter":"C:","name":"Windows","total":1000,"free":400,"used":600,"fs_type":"NTFS","reserved":0}])"},
      {"order_kept",
       {{"D:", "", "", 10, 1}, {"C:", "", "", 20, 2}},
       R"([{"letter":"D:","name":"","total":10,"free":1,"used":9,"fs_type":"","reserved":0},)"
       R"({"letter":"C:","name":"","total":20,"free":2,"used":18,"fs_type":"","reserved":0}])"},
      {"mount_point_as_letter_with_the_roots_reserve",
       {{"/", "root", "ext4", 8, 5, 2}},
       R"([{"letter":"/","name":"root","total":8,"free":5,"used":3,"fs_type":"ext4",)"
       R"("reserved":2}])"},
      {"nothing_free",
       {{"C:", "", "", 9, 0}},
       R"([{"letter":"C:","name":"","total":9,"free":0,"used":9,"fs_type":"","reserved":0}])"},
      {"free_above_total_uses_zero",
       {{"C:", "", "", 9, 10}},
       R"([{"letter":"C:","name":"","total":9,"free":10,"used":0,"fs_type":"","reserved":0}])"},
      {"none", {}, "[]"},
  };
  for (const auto& c : cases) {
    auto drives = get_drives(env_listing_drives(c.listed));
    ASSERT_TRUE(drives.ok()) << c.name << ": " << drives.error().text;
    EXPECT_EQ(core::to_json_text(drives.value()), c.drives) << c.name;
  }
}

// With no drive listing available, get_drives fails with the system's error text passed through
// unchanged.
TEST(GetDrives, FailsWithTheSystemsError) {
  auto failed = get_drives(test::env_with_system(core::unavailable_system("program not found")));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "program not found");
}

} // namespace
} // namespace cindral::cmd
