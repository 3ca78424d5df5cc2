// The Linux stand-in for the installed-programs script: desktop entries, dpkg's database, Flatpak
// installations, and the printed list, down to the CLI pointed at a fixture machine.
#include "platform/linux/desktop_apps.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cindral::platform {
namespace {

constexpr std::int64_t kNoon20240115 = 1705320000; // 2024-01-15T12:00:00Z

TEST(DesktopEntry, WhatAMenuShows) {
  struct Case {
    const char* text;
    bool parsed;
    bool shown;
    const char* name;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nName=Text Editor\n", true, true, "Text Editor"},
      {"# c\n[Desktop Entry]\r\nName = Spaced\\sOut \r\nType=Application\r\n", true, true,
       "Spaced Out"},
      {"[Desktop Entry]\nType=Application\nName=X\nNoDisplay=true\n", true, false, "X"},
      {"[Desktop Entry]\nType=Application\nName=X\nHidden=true\n", true, false, "X"},
      {"[Desktop Entry]\nType=Application\nName=X\nNoDisplay=false\n", true, true, "X"},
      {"[Desktop Entry]\nType=Application\nName[de]=Nur Deutsch\n", true, false, ""},
      {"[Desktop Entry]\nType=Link\nName=Site\n", false, false, ""},
      {"[Desktop Action new]\nType=Application\nName=Action\n", false, false, ""},
      {"[Desktop Entry]\nName=First\nName=Second\nType=Application\n[Other]\nType=Link\n", true,
       true, "First"},
      {"", false, false, ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_desktop_entry(c.text);
    ASSERT_EQ(parsed.has_value(), c.parsed) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->shown, c.shown) << c.text;
      EXPECT_EQ(parsed->entry.name, c.name) << c.text;
    }
  }
}

TEST(DesktopEntry, FirstFolderWinsAndHiddenHides) {
  test::TempTree t;
  const std::string app = "[Desktop Entry]\nType=Application\nName=";
  t.text_file("home/applications/gone.desktop", app + "Gone\nHidden=true\n");
  t.text_file("usr/applications/gone.desktop", app + "Gone Too\n");
  t.text_file("home/applications/both.desktop", app + "Mine\n");
  t.text_file("usr/applications/both.desktop", app + "System\n");
  t.text_file("usr/applications/kde/sub.desktop", app + "Sub\n");
  t.text_file("usr/applications/readme.txt", app + "Not a desktop file\n");
  t.symlink("../../usr/applications/both.desktop", "home/applications/linked.desktop");
  const auto entries =
      desktop_entries({t.path("home/applications"), t.path("missing"), t.path("usr/applications")});
  std::vector<std::string> seen;
  for (const auto& e : entries) {
    seen.push_back(e.id + "=" + e.name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"both.desktop=Mine", "kde-sub.desktop=Sub",
                                            "linked.desktop=System"}));
}

TEST(DpkgStatus, InstalledPackagesOfALargeDatabase) {
  std::string status;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    status += "Package: pkg" + n + "\nStatus: install ok " +
              (i % 3 == 0 ? "config-files" : "installed") +
              "\nDescription: long\n text continued\n Package: fake" + n +
              "\nInstalled-Size: " + n + "\nMaintainer: Team " + n +
              " <t@e.x>\nArchitecture: " + (i % 2 == 0 ? "amd64" : "all") + "\n\n";
  }
  const auto packages = parse_dpkg_status(status);
  EXPECT_EQ(packages.count("pkg0"), 0U);    // only its configuration is left
  EXPECT_EQ(packages.count("fake1"), 0U);   // continuation lines are not fields
  ASSERT_EQ(packages.count("pkg2999"), 1U); // the last stanza, without a closing blank line
  EXPECT_EQ(packages.at("pkg2999").installed_kib, 2999U);
  EXPECT_EQ(packages.at("pkg2999").maintainer, "Team 2999 <t@e.x>");
  EXPECT_EQ(packages.count("pkg2:amd64"), 1U);
  EXPECT_EQ(packages.size(), 2000U * 2); // each installed one also as "name:arch"
}

std::string deploy_record(const std::string& origin, std::uint64_t size) {
  std::string bytes = origin + '\0' + "commit" + '\0'; // origin, commit; no sub-paths
  const std::size_t origin_end = origin.size() + 1, commit_end = bytes.size();
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  for (int shift = 56; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<char>((size >> shift) & 0xFF));
  }
  bytes += std::string("\x01", 1); // a{sv} metadata: any bytes will do for the reader
  for (std::size_t offset : {commit_end, commit_end, origin_end}) {
    bytes.push_back(static_cast<char>(offset)); // framing offsets, last member first
  }
  return bytes;
}

TEST(FlatpakDeploy, OriginAndSize) {
  const auto data = parse_flatpak_deploy(deploy_record("flathub", 123456789));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->origin, "flathub");
  EXPECT_EQ(data->installed_size, 123456789U);
  for (const std::string& bad : {std::string(), std::string("xy"), std::string(40, '\xff'),
                                 deploy_record("flathub", 1).substr(0, 20)}) {
    EXPECT_FALSE(parse_flatpak_deploy(bad)) << bad.size();
  }
}

// A machine with Debian packages and Flatpak apps, all in one temporary tree.
struct FixtureMachine {
  test::TempTree t;
  FixtureMachine() {
    const std::string app = "[Desktop Entry]\nType=Application\nName=";
    t.text_file("share/applications/editor.desktop", app + "Editor\n");
    t.text_file("share/applications/editor-extra.desktop", app + "Editor Extra\n");
    t.text_file("share/applications/viewer.desktop", app + "Viewer\n");
    t.text_file("share/applications/nosize.desktop", app + "No Size\n");
    t.text_file("share/applications/hidden.desktop", app + "Hidden\nNoDisplay=true\n");
    t.text_file("share/applications/orphan.desktop", app + "Nobody Owns Me\n");
    t.text_file("dpkg/status",
                "Package: editor\nStatus: install ok installed\nInstalled-Size: 2048\n"
                "Maintainer: Editors <e@x>\n\n"
                "Package: viewer\nStatus: install ok installed\nInstalled-Size: 100\n"
                "Maintainer: Viewers <v@x>\n\n"
                "Package: nosize\nStatus: install ok installed\n\n"
                "Package: hidden\nStatus: install ok installed\nInstalled-Size: 5\n");
    t.text_file("dpkg/info/editor.list",
                "/usr\n" + t.path("share/applications/editor-extra.desktop") + "\n" +
                    t.path("share/applications/editor.desktop") + "\n");
    t.text_file("dpkg/info/viewer.list", t.path("share/applications/viewer.desktop") + "\n");
    t.text_file("dpkg/info/nosize.list", t.path("share/applications/nosize.desktop") + "\n");
    t.text_file("dpkg/info/hidden.list", t.path("share/applications/hidden.desktop") + "\n");
    t.set_times("dpkg/info/editor.list", kNoon20240115, kNoon20240115);
    const std::string fp = "flatpak/app/org.example.Paint/current/active/";
    t.text_file(fp + "deploy", deploy_record("flathub", 10 * 1024 * 1024));
    t.text_file("flatpak/exports/share/applications/org.example.Paint.desktop",
                app + "Paint\nX-Flatpak=org.example.Paint\n");
    t.text_file("user-flatpak/app/org.example.Notes/current/active/files/bin/notes",
                std::string(3000, 'n'));
    t.text_file("user-flatpak/exports/share/applications/org.example.Notes.desktop",
                app + "Notes\n");
    t.dir("user-flatpak/app/org.example.NoEntry/current/active");
    t.text_file("home/.config/editor/Cache/blob", std::string(500, 'c'));
  }
};

TEST(InstalledPrograms, FromAFixtureMachine) {
  FixtureMachine m;
  const auto entries = desktop_entries({m.t.path("share/applications")});
  auto programs = dpkg_programs(entries, m.t.path("dpkg"));
  auto flatpaks =
      flatpak_programs({{m.t.path("flatpak"), false}, {m.t.path("user-flatpak"), true}});
  programs.insert(programs.end(), flatpaks.begin(), flatpaks.end());
  const auto json = nlohmann::json::parse(installed_programs_json(programs));
  ASSERT_TRUE(json.is_array());
  ASSERT_EQ(json.size(), 4U) << json.dump();
  EXPECT_EQ(
      json[0],
      nlohmann::json::parse(
          R"({"DisplayName":"Paint","EstimatedSize":10240,
      "InstallDate":)" +
          nlohmann::json(local_date_of(m.t.path("flatpak/app/org.example.Paint/current/active")))
              .dump() +
          R"(,"Publisher":"flathub","InstallLocation":)" +
          nlohmann::json(m.t.path("flatpak/app/org.example.Paint")).dump() +
          R"(,"UninstallString":"flatpak uninstall org.example.Paint",
      "QuietUninstallString":"flatpak uninstall -y org.example.Paint"})"));
  EXPECT_EQ(json[1], nlohmann::json::parse(R"({"DisplayName":"Editor","EstimatedSize":2048,
      "InstallDate":"20240115","Publisher":"Editors <e@x>","InstallLocation":null,
      "UninstallString":"pkexec dpkg --remove editor","QuietUninstallString":null})"));
  EXPECT_EQ(json[2]["DisplayName"], "Viewer");
  EXPECT_EQ(json[3]["DisplayName"], "Notes");
  EXPECT_EQ(json[3]["EstimatedSize"], 3); // 3000 bytes of files, rounded up to KiB
  EXPECT_EQ(json[3]["Publisher"], nullptr);
  EXPECT_EQ(json[3]["QuietUninstallString"], "flatpak uninstall --user -y org.example.Notes");
}

TEST(InstalledPrograms, PrintsLikeTheScriptButNeverNothing) {
  EXPECT_EQ(installed_programs_json({}), "[]\n");
  EXPECT_EQ(installed_programs_json({{"", 5, "", "", "", "", ""}, {"A", 0, "", "", "", "", ""}}),
            "[]\n");
  EXPECT_EQ(installed_programs_json({{"A", 5, "20240101", "", "", "", ""}}),
            "{\"DisplayName\":\"A\",\"EstimatedSize\":5,\"InstallDate\":\"20240101\","
            "\"Publisher\":null,\"InstallLocation\":null,\"UninstallString\":null,"
            "\"QuietUninstallString\":null}\n");
  const auto sorted =
      nlohmann::json::parse(installed_programs_json({{"a", 1, "", "", "", "", ""},
                                                     {"b", 3, "", "", "", "", ""},
                                                     {"c", 1, "", "", "", "", ""},
                                                     {"d", 3, "", "", "", "", ""}}));
  std::string order;
  for (const auto& p : sorted) {
    order += p["DisplayName"].get<std::string>();
  }
  EXPECT_EQ(order, "bdac");
}

TEST(InstalledPrograms, CliOnAFixtureMachine) {
  FixtureMachine m;
  auto r = test::run_process({test::cli_path(), "get_installed_apps"},
                             {{"HOME", m.t.path("home")},
                              {"XDG_DATA_HOME", m.t.path("home/.local/share")},
                              {"XDG_CONFIG_HOME", m.t.path("home/.config")},
                              {"XDG_DATA_DIRS", m.t.path("share")},
                              {"DPKG_ADMINDIR", m.t.path("dpkg")},
                              {"FLATPAK_SYSTEM_DIR", m.t.path("flatpak")},
                              {"FLATPAK_USER_DIR", m.t.path("user-flatpak")}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto apps = nlohmann::json::parse(r.out);
  ASSERT_EQ(apps.size(), 4U) << r.out;
  const auto& editor = apps[1];
  EXPECT_EQ(editor["name"], "Editor");
  EXPECT_EQ(editor["size"], 2048 * 1024);
  EXPECT_EQ(editor["publisher"], "Editors <e@x>");
  EXPECT_EQ(editor["install_date"], "2024-01-15");
  EXPECT_EQ(editor["uninstall_string"], "pkexec dpkg --remove editor");
  EXPECT_EQ(editor["cache_size"], 500);
  EXPECT_EQ(editor["cache_paths"], nlohmann::json::array({m.t.path("home/.config/editor/Cache")}));
  EXPECT_NE(editor["last_used"], "");
  EXPECT_EQ(editor["days_since_used"], 0);
  EXPECT_EQ(apps[0]["quiet_uninstall_string"], "flatpak uninstall -y org.example.Paint");

  auto empty = test::run_process({test::cli_path(), "get_installed_apps"},
                                 {{"HOME", m.t.path("home")},
                                  {"XDG_DATA_DIRS", m.t.path("nothing")},
                                  {"XDG_DATA_HOME", m.t.path("nothing")},
                                  {"DPKG_ADMINDIR", m.t.path("nothing")},
                                  {"FLATPAK_SYSTEM_DIR", m.t.path("nothing")},
                                  {"FLATPAK_USER_DIR", m.t.path("nothing")}});
  EXPECT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_EQ(empty.out, "[]\n");
}

} // namespace
} // namespace cindral::platform
