// Which package programs are listed, in what order, and how their texts arrive.
#include "platform/linux/installed_programs.hpp"

#include <gtest/gtest.h>

namespace cindral::platform {
namespace {

// Only the name and size are set and every other field keeps its default, so the listing test
// turns on filtering and order alone.
ProgramEntry entry(std::string name, std::uint64_t kib) {
  ProgramEntry e;
  e.display_name = std::move(name);
  e.estimated_kib = kib;
  return e;
}

// Puts a ";" after each name, so an empty list gives "" and three programs give "l;m;s;", and one
// string comparison checks both which programs are kept and their order.
std::string program_names(const std::vector<core::InstalledProgram>& programs) {
  std::string text;
  for (const auto& program : programs) {
    text += program.name + ";";
  }
  return text;
}

TEST(ListedPrograms, NamedAndSizedOnlyLargestFirstTiesInOrder) {
  struct Case {
    const char* name;
    std::vector<ProgramEntry> given;
    const char* listed;
  };
  // In the ties case, twenty entries alternate between sizes 1 and 3, so the expected text has
  // every size-3 name in its given order and then every size-1 name, which holds only if equal
  // sizes keep their input order.
  const Case cases[] = {
      {"none", {}, ""},
      {"nameless_and_sizeless_left_out", {entry("", 5), entry("A", 0), entry("B", 1)}, "B;"},
      {"largest_first", {entry("s", 1), entry("l", 9), entry("m", 4)}, "l;m;s;"},
      // More than the sixteen elements below which a standard sort keeps ties by chance.
      {"ties_keep_their_order",
       {entry("a", 1), entry("b", 3), entry("c", 1), entry("d", 3), entry("e", 1),
        entry("f", 3), entry("g", 1), entry("h", 3), entry("i", 1), entry("j", 3),
        entry("k", 1), entry("l", 3), entry("m", 1), entry("n", 3), entry("o", 1),
        entry("p", 3), entry("q", 1), entry("r", 3), entry("s", 1), entry("t", 3)},
       "b;d;f;h;j;l;n;p;r;t;a;c;e;g;i;k;m;o;q;s;"},
  };
  // The case name is streamed into the failure message so a mismatch shows which table row failed.
  for (const auto& c : cases) {
    EXPECT_EQ(program_names(listed_programs(c.given)), c.listed) << c.name;
  }
}

// "\xff" and "\xfe" are not valid UTF-8, and each must come out as U+FFFD (bytes EF BF BD), while
// valid texts and both file times pass through unchanged.
TEST(ListedPrograms, EveryFieldCarriedTextsAsUtf8) {
  ProgramEntry given = entry("Edit\xff", 2048);
  given.install_date = "20240115";
  given.publisher = "Editors <e@x>";
  given.install_location = "/opt/ed";
  given.uninstall = "pkexec dpkg --remove editor";
  given.quiet_uninstall = "flatpak uninstall -y x\xfe";
  given.use.recently_used = core::FileTime{1700000000, 5};
  given.use.executable_read = core::FileTime{1600000000, 7};
  const auto listed = listed_programs({given});
  ASSERT_EQ(listed.size(), 1U);
  const auto& p = listed[0];
  EXPECT_EQ(p.name, "Edit\xef\xbf\xbd");
  EXPECT_EQ(p.size_kib, 2048U);
  EXPECT_EQ(p.install_date, "20240115");
  EXPECT_EQ(p.publisher, "Editors <e@x>");
  EXPECT_EQ(p.location, "/opt/ed");
  EXPECT_EQ(p.uninstall, "pkexec dpkg --remove editor");
  EXPECT_EQ(p.quiet_uninstall, "flatpak uninstall -y x\xef\xbf\xbd");
  // Asserted before the two optionals are dereferenced below.
  ASSERT_TRUE(p.use.recently_used && p.use.executable_read);
  EXPECT_EQ(p.use.recently_used->nanoseconds, 5);
  EXPECT_EQ(p.use.executable_read->seconds, 1600000000);
  EXPECT_FALSE(p.use.location_shows_use); // the folder of a package or an AppImage
}

} // namespace
} // namespace cindral::platform
