// Installed programs on Linux: desktop entries, dpkg's database, Flatpak installations, and the
// listed programs, down to the CLI pointed at a fixture machine.
#include "platform/linux/desktop_apps.hpp"
#include "platform/linux/installed_programs.hpp"
#include "support/run_process.hpp"
#include "support/temp_tree.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>

namespace cindral::platform {
namespace {

// Tests the Linux inventory of installed programs, from parsing one desktop entry and finding the
// program it starts, through merging entry folders by ID, dpkg's status database, AppImage names
// and sizes, recent-files lists, recorded reads and Flatpak installations, to the CLI's JSON.
// Every input is built inside a TempTree by helpers that write program files, XBEL lists, Flatpak
// repositories with binary deploy records, and a whole FixtureMachine. Library tests pass those
// paths to the functions directly, and CLI tests pass them to a child process as HOME, XDG_*,
// DPKG_ADMINDIR and FLATPAK_* variables. ScopedDesktopEnv changes a process-wide variable only for
// one scope, so cases that depend on LANGUAGE or FLATPAK_* stay apart from each other.
constexpr std::int64_t kNoon20240115 = 1705320000; // 2024-01-15T12:00:00Z

// Sets one environment variable for a scope, restoring what was there.
class ScopedDesktopEnv {
public:
  // A null value unsets it.
  ScopedDesktopEnv(const char* name, const char* value) : name_(name) {
    // The old value is saved before anything changes, so the destructor can restore it exactly,
    // including the case where the variable was not set at all.
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    // Unsetting is not the same as setting it to the empty string, and it lets a case see how the
    // code behaves when the variable is absent.
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Objects are destroyed in reverse order, so nested guards on the same name unwind back to the
  // outermost original value.
  ~ScopedDesktopEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Copying is disabled so that exactly one object restores each change.
  ScopedDesktopEnv(const ScopedDesktopEnv&) = delete;
  ScopedDesktopEnv& operator=(const ScopedDesktopEnv&) = delete;

private:
  // Only the pointer is kept, so the name must outlive the guard. The tests pass string literals.
  const char* name_;
  // An empty optional records that the variable was unset, which is distinct from a variable set
  // to "".
  std::optional<std::string> old_;
};

// Each case is parsed under its own LANGUAGE. "parsed" says whether parse_desktop_entry returns a
// value at all, "shown" says whether a menu would list the entry, and "name" is the decoded Name
// expected for the chosen language.
TEST(DesktopEntry, WhatAMenuShows) {
  struct Case {
    const char* language; // $LANGUAGE, the first place GLib looks for the user's languages
    const char* text;
    bool parsed;
    bool shown;
    const char* name;
  };
  const Case cases[] = {
      {"C", "[Desktop Entry]\nType=Application\nName=Text Editor\n", true, true, "Text Editor"},
      {"C", "# c\n[Desktop Entry]\nName = Spaced\\sOut\nType=Application\n", true, true,
       "Spaced Out"},
      {"C", "[Desktop Entry]\nType=Application\nName=Tab\\tLine\\nBack\\\\slash\\;\n", true, true,
       "Tab\tLine\nBack\\slash\\;"},
      {"C", "[Desktop Entry]\nType=Application\nName=X\nNoDisplay=true\n", true, false, "X"},
      {"C", "[Desktop Entry]\nType=Application\nName=X\nHidden=true\n", true, false, "X"},
      {"C", "[Desktop Entry]\nType=Application\nName=X\nNoDisplay=false\n", true, true, "X"},
      // The user's language, its variants, and the untranslated name when it has none.
      {"C", "[Desktop Entry]\nType=Application\nName[de]=Nur Deutsch\n", true, false, ""},
      {"de", "[Desktop Entry]\nType=Application\nName[de]=Nur Deutsch\n", true, true,
       "Nur Deutsch"},
      {"de_AT.UTF-8", "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\n", true,
       true, "Bearbeiter"},
      {"fr", "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\n", true, true,
       "Editor"},
      // Desktops: no test runs under one called "Nowhere".
      {"C", "[Desktop Entry]\nType=Application\nName=X\nOnlyShowIn=Nowhere;\n", true, false, "X"},
      {"C", "[Desktop Entry]\nType=Application\nName=X\nNotShowIn=Nowhere;\n", true, true, "X"},
      // A missing TryExec (or Exec) program means the application is not installed.
      {"C", "[Desktop Entry]\nType=Application\nName=X\nTryExec=/nonexistent/editor\n", false,
       false, ""},
      {"C", "[Desktop Entry]\nType=Application\nName=X\nTryExec=no-such-program-here\n", false,
       false, ""},
      {"C", "[Desktop Entry]\nType=Application\nName=X\nTryExec=/bin/sh\n", true, true, "X"},
      {"C", "[Desktop Entry]\nType=Application\nName=X\nTryExec=sh\n", true, true, "X"},
      {"C", "[Desktop Entry]\nType=Application\nName=X\nExec=/nonexistent/editor %F\n", false,
       false, ""},
      {"C", "[Desktop Entry]\nType=Link\nName=Site\n", false, false, ""},
      {"C", "[Desktop Action new]\nType=Application\nName=Action\n", false, false, ""},
      {"C", "[Desktop Entry]\nType=Application\nName=X\nthis line is no key\n", false, false, ""},
      {"C", "", false, false, ""},
  };
  for (const auto& c : cases) {
    // The guard is declared inside the loop, so each case's LANGUAGE is undone before the next
    // case sets its own.
    const ScopedDesktopEnv language("LANGUAGE", c.language);
    const auto parsed = parse_desktop_entry(c.text);
    // Printing the text names the failing case. The check on parsed below keeps the dereference
    // valid.
    ASSERT_EQ(parsed.has_value(), c.parsed) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->shown, c.shown) << c.text;
      EXPECT_EQ(parsed->entry.name, c.name) << c.text;
    }
  }
}

// A program file that GLib takes for one: executable, with some bytes of its own.
std::string program_file(test::TempTree& t, const std::string& relative, std::size_t bytes = 100) {
  // The file is filled with the given number of 'p' bytes. The chmod to 0755 makes it executable,
  // which the Exec and TryExec lookups need before they take a path as a program.
  const std::string path = t.text_file(relative, std::string(bytes, 'p'));
  ::chmod(path.c_str(), 0755);
  return path;
}

// "command" is the program that Exec names once env and quoting are stripped. "executable" is the
// real file behind it, after links are resolved and TryExec is applied.
TEST(DesktopEntry, TheProgramItStarts) {
  test::TempTree t;
  const std::string tool = program_file(t, "bin/tool");
  const std::string image = program_file(t, "apps/My Tool-1.0.AppImage");
  program_file(t, "bin/snap");
  // Link targets are relative to the link's own folder, so "tool" means bin/tool.
  t.symlink("tool", "bin/tool-link");
  t.symlink("snap", "bin/snapped"); // as /snap/bin/<app> are links to the snap launcher
  struct Case {
    const char* what;
    std::string keys;
    std::string command;
    std::string executable;
  };
  // How the cases trace: "env -u X A=1 B=2 tool" skips env, its -u with its argument, and the
  // assignments, which leaves the tool. A link keeps its own path as the command but resolves to
  // bin/tool as the executable. With "sh -c" there is no command, and TryExec supplies the
  // executable. A TryExec AppImage replaces only the executable. A link that resolves to bin/snap
  // keeps its command but loses its executable. bin/snap itself, or sh running a script, gives
  // neither.
  const Case cases[] = {
      {"a path", "Exec=" + tool + " %F\n", tool, tool},
      {"quoted, with blanks", "Exec=\"" + image + "\" --no-sandbox %U\n", image, image},
      {"past env and its settings", "Exec=env -u X A=1 B=2 " + tool + " %U\n", tool, tool},
      {"a link, resolved", "Exec=" + t.path("bin/tool-link") + "\n", t.path("bin/tool-link"), tool},
      {"a shell runs it: TryExec names it", "Exec=sh -c " + tool + "\nTryExec=" + tool + "\n", "",
       tool},
      {"TryExec's AppImage wins", "Exec=" + tool + "\nTryExec=" + image + "\n", tool, image},
      {"a launcher under another name", "Exec=" + t.path("bin/snapped") + " run x\n",
       t.path("bin/snapped"), ""},
      {"a launcher", "Exec=" + t.path("bin/snap") + " run x\n", "", ""},
      {"an interpreter", "Exec=sh " + tool + "\n", "", ""},
      {"no Exec", "", "", ""},
  };
  for (const auto& c : cases) {
    // The fixed header is prepended, so each case varies only its own keys.
    const auto parsed = parse_desktop_entry("[Desktop Entry]\nType=Application\nName=T\n" + c.keys);
    ASSERT_TRUE(parsed) << c.what;
    EXPECT_EQ(parsed->entry.command, c.command) << c.what;
    EXPECT_EQ(parsed->entry.executable, c.executable) << c.what;
  }
}

// Folders are searched in the order given, and the first file with an ID shadows every later file
// with that ID, even when it is hidden, has an unfound TryExec, or is a Link. That is why gone,
// gone-app and link vanish completely. The missing folder and readme.txt are skipped.
// kde/sub.desktop gets the ID "kde-sub.desktop". The linked file is read through the link under
// its own ID.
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
  // The first file of an ID decides even when it is not an application a menu lists.
  t.text_file("home/applications/gone-app.desktop", app + "Gone\nTryExec=/nonexistent/x\n");
  t.text_file("usr/applications/gone-app.desktop", app + "Not Gone\n");
  t.text_file("home/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\n");
  t.text_file("usr/applications/link.desktop", app + "Shadowed\n");
  const auto entries =
      desktop_entries({t.path("home/applications"), t.path("missing"), t.path("usr/applications")});
  std::vector<std::string> seen;
  for (const auto& e : entries) {
    seen.push_back(e.id + "=" + e.name);
  }
  // The expected list runs in ID order.
  EXPECT_EQ(seen, (std::vector<std::string>{"both.desktop=Mine", "kde-sub.desktop=Sub",
                                            "linked.desktop=System"}));
}

// Builds 3000 stanzas. Every third one (i % 3 == 0) has only config-files left, so 2000 are
// installed. The " Package: fakeN" line begins with a blank, so it continues Description and is
// not a field of its own.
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
  // 2999 % 3 == 2, so pkg2999 is installed, and its Installed-Size of 2999 is read as KiB.
  ASSERT_EQ(packages.count("pkg2999"), 1U); // the last stanza, without a closing blank line
  EXPECT_EQ(packages.at("pkg2999").installed_kib, 2999U);
  EXPECT_EQ(packages.at("pkg2999").maintainer, "Team 2999 <t@e.x>");
  // pkg2 has an even index, so its architecture is amd64.
  EXPECT_EQ(packages.count("pkg2:amd64"), 1U);
  // Each of the 2000 installed packages is found under two keys, even when its architecture is
  // "all", which gives 4000 entries.
  EXPECT_EQ(packages.size(), 2000U * 2); // each installed one also as "name:arch"
}

// appimage_name drops trailing version, architecture and platform parts, and the extension
// whatever its case. A part that is not plainly a version, such as a commit hash, stops the
// stripping. When stripping would leave nothing, or only a version, the name keeps what it had.
TEST(AppImageName, PlainNamesFromFileNames) {
  struct Case {
    const char* file;
    const char* name;
  };
  const Case cases[] = {
      {"Krita-5.2.2-x86_64.appimage", "Krita"},
      {"Obsidian-1.5.3.AppImage", "Obsidian"},
      {"balenaEtcher-v1.18.11-x64.AppImage", "balenaEtcher"},
      {"appimagetool-x86_64.AppImage", "appimagetool"},
      {"MuseScore-Studio-4.4.0.242461140-x86_64.AppImage", "MuseScore-Studio"},
      {"FreeCAD_0.21.2-2023-12-17-conda-Linux-x86_64-py310.AppImage", "FreeCAD"},
      {"Tool-linux-arm64.AppImage", "Tool"},
      {"1password-8.10.AppImage", "1password"},
      {"nvim.appimage", "nvim"},
      {"Inkscape-e7c3feb-x86_64.AppImage", "Inkscape-e7c3feb"}, // a commit is not plain
      {"-1.0.AppImage", "-1.0"},                                // nothing would be left
      {"2.0.AppImage", "2.0"},
      {"Plain Name", "Plain Name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(appimage_name(c.file), c.name) << c.file;
  }
}

// Bytes on disk as du counts them.
std::uint64_t appimage_du_bytes(const std::string& path) {
  // "-B1" makes du count allocated bytes, not the file's length. Its output is the number, a tab,
  // then the path, and stoull stops at the tab. On failure the output is empty and stoull throws.
  const auto r = test::run_process({"/usr/bin/du", "-B1", "--", path});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return std::stoull(r.out);
}

// A home with AppImages that desktop entries start, that lie in the usual folders, or both; and a
// package whose entry starts one.
struct AppImageHome {
  // The tree owns every file. The string fields hold the full paths of the AppImages that tests
  // compare against.
  test::TempTree t;
  std::string quill, bar, baz, packaged;
  AppImageHome() {
    // At 10000 bytes this is the largest of the user's AppImages, so it sorts ahead of bar and
    // baz.
    quill = program_file(t, "home/Applications/Quill-1.2-x86_64.AppImage", 10000);
    // Though it is not executable, it is still found, because it lies in a folder listed in
    // appimage_dirs.
    bar = t.text_file("home/AppImages/bar.appimage", std::string(5000, 'b')); // not executable
    // Downloads is not among appimage_dirs, so this file is found only through baz.desktop's Exec.
    baz = program_file(t, "home/Downloads/Baz.AppImage", 3000);
    // Its only entry has NoDisplay=true, and it is absent from both tests' results.
    const std::string hidden = program_file(t, "home/Downloads/Hidden.AppImage");
    // Started by an entry that dpkg's .list assigns to the package, it is listed once, as that
    // package, with an empty location.
    packaged = program_file(t, "opt/packaged/Packaged.AppImage");
    const std::string app = "[Desktop Entry]\nType=Application\nName=";
    const std::string mine = "home/.local/share/applications/";
    // An integration tool writes an entry of its own; the user has written another.
    t.text_file(mine + "appimagekit_0f1e-Quill.desktop",
                app + "Quill Writer\nExec=\"" + quill + "\" %U\nTryExec=" + quill + "\n");
    t.text_file(mine + "quill.desktop", app + "Quill (mine)\nExec=" + quill + "\n");
    // The env prefix and its assignment are skipped on the way to the AppImage path.
    t.text_file(mine + "baz.desktop", app + "Baz\nExec=env BAZ=1 " + baz + " %F\n");
    t.text_file(mine + "hidden.desktop", app + "Hidden\nNoDisplay=true\nExec=" + hidden + "\n");
    t.text_file("share/applications/packaged.desktop", app + "Packaged\nExec=" + packaged + "\n");
    t.text_file("dpkg/status", "Package: packaged\nStatus: install ok installed\n"
                               "Installed-Size: 77\n");
    // The .list file ties the entry, and through it the AppImage, to the package "packaged".
    t.text_file("dpkg/info/packaged.list", t.path("share/applications/packaged.desktop") + "\n");
    // The link and its target are one file and are listed once. The expected name comes from the
    // link, "Bar link", and the location from the target's folder.
    t.symlink("../AppImages/bar.appimage", "home/Applications/Bar link.AppImage");
    // A non-AppImage file and a folder named like an AppImage are both ignored.
    t.text_file("home/Applications/readme.txt", "x");
    t.dir("home/Applications/folder.AppImage");
  }

  // Only these two entry folders, the dpkg folder and two AppImage folders are searched. Downloads
  // is reached only through an entry.
  ProgramSources sources() const {
    ProgramSources s;
    s.application_dirs = {t.path("home/.local/share/applications"), t.path("share/applications")};
    s.dpkg_admin_dir = t.path("dpkg");
    s.appimage_dirs = {t.path("home/Applications"), t.path("home/AppImages")};
    return s;
  }
};

// Programs are listed largest first. Packaged's 77 KiB beats Quill's, and the tree's path is the
// empty location.
TEST(AppImagePrograms, EachFileOnceWithOrWithoutAnEntry) {
  AppImageHome h;
  const auto listed = installed_programs(h.sources());
  std::vector<std::string> seen;
  for (const auto& p : listed) {
    seen.push_back(p.name + " in " + p.location);
  }
  // Largest first; the package's AppImage once, as the package.
  EXPECT_EQ(seen, (std::vector<std::string>{"Packaged in ",
                                            "Quill Writer in " + h.t.path("home/Applications"),
                                            "Bar link in " + h.t.path("home/AppImages"),
                                            "Baz in " + h.t.path("home/Downloads")}));
  // This assertion guards the indexing below.
  ASSERT_EQ(listed.size(), 4U);
  for (const auto& [p, file] :
       {std::pair{listed[1], h.quill}, std::pair{listed[2], h.bar}, std::pair{listed[3], h.baz}}) {
    // size_kib is du's allocated byte count divided by 1024, so multiplying back must match du
    // exactly.
    EXPECT_EQ(p.size_kib * 1024, appimage_du_bytes(file)) << file;
    EXPECT_EQ(p.install_date, local_date_of(file)) << file;
    EXPECT_EQ(p.publisher, "") << file;
    EXPECT_EQ(p.uninstall, "") << file;
    EXPECT_EQ(p.quiet_uninstall, "") << file;
    EXPECT_FALSE(p.use.location_shows_use) << file;
  }
}

// Only the user's entry folder and home/AppImages are given. That finds quill and baz through
// entries and bar through the folder. hidden is dropped, and packaged's entry is never seen.
TEST(AppImagePrograms, WhatRecordsOfUseMayCallThem) {
  AppImageHome h;
  const auto found = appimage_programs(
      desktop_entries({h.t.path("home/.local/share/applications")}), {h.t.path("home/AppImages")});
  ASSERT_EQ(found.size(), 3U);
  // Both entries that start quill are kept, in ID order.
  EXPECT_EQ(found[0].desktop_ids,
            (std::vector<std::string>{"appimagekit_0f1e-Quill.desktop", "quill.desktop"}));
  EXPECT_EQ(found[0].executables, std::vector<std::string>{h.quill});
  const auto& names = found[0].use_names;
  // The names that usage records may carry: the stripped name, the file stem, the entry's Name,
  // the entry ID without ".desktop", and the full file name.
  for (const char* name : {"Quill", "Quill-1.2-x86_64", "Quill Writer", "appimagekit_0f1e-Quill",
                           "Quill-1.2-x86_64.AppImage"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(found[1].display_name, "Baz");
  EXPECT_EQ(found[2].display_name, "bar");
  // With no entry starting it, bar has this one name only.
  EXPECT_EQ(found[2].use_names, std::vector<std::string>{"bar"});
}

// A recent-files list, one bookmark per (file, application, command, time) row; a time of ""
// leaves the attribute out.
std::string recent_files(
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>>& rows) {
  // The bookmark: and mime: prefixes used in each row must be declared on the root, or the list is
  // not valid XBEL.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
                     "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
                     "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  // The command goes in as raw attribute text, so callers must escape quotes themselves, as &apos;
  // or &quot;.
  for (const auto& [file, app, command, time] : rows) {
    text += "<bookmark href=\"file:///home/u/" + file +
            "\" added=\"2020-01-01T00:00:00Z\" modified=\"2020-01-01T00:00:00Z\" "
            "visited=\"2020-01-01T00:00:00Z\"><info><metadata owner=\"http://freedesktop.org\">"
            "<mime:mime-type type=\"text/plain\"/><bookmark:applications>"
            "<bookmark:application name=\"" +
            app + "\" exec=\"" + command + "\"" +
            (time.empty() ? "" : " modified=\"" + time + "\"") +
            " count=\"1\"/></bookmark:applications></metadata></info></bookmark>\n";
  }
  return text + "</xbel>\n";
}

std::string when(const std::map<std::string, core::FileTime>& index, const std::string& key) {
  const auto it = index.find(key);
  // "none" marks an absent key, so failures print readably instead of throwing from at().
  return it == index.end() ? "none" : core::timestamp_text(it->second);
}

// by_name is keyed by the lowercased application name, and by_program by the base name of the
// first word of exec. The quoted full path therefore becomes "firefox".
TEST(RecentFiles, TheNewestEntryOfEachApplication) {
  test::TempTree t;
  t.text_file(
      "recently-used.xbel",
      recent_files({
          {"a.txt", "gedit", "&apos;gedit %u&apos;", "2024-01-03T10:00:00Z"},
          {"b.txt", "gedit", "&apos;gedit %u&apos;", "2024-01-05T10:00:00.5Z"},
          {"c.txt", "Text Editor", "&apos;gnome-text-editor %u&apos;", "2024-02-01T08:00:00Z"},
          {"d.html", "Firefox", "&quot;/usr/lib/firefox/firefox&quot; %u", "2023-12-24T18:30:00Z"},
          {"e.txt", "NoTime", "notime %u", ""},
          {"f.txt", "Future", "future %u", "2999-01-01T00:00:00Z"},
      }));
  const auto recent = read_recent_files(t.path("recently-used.xbel"));
  // Of the two gedit rows the later wins. Its half second survives in nanoseconds (500000000),
  // though timestamp_text prints whole seconds.
  EXPECT_EQ(when(recent.by_name, "gedit"), "2024-01-05T10:00:00");
  EXPECT_EQ(recent.by_name.at("gedit").nanoseconds, 500000000);
  EXPECT_EQ(when(recent.by_program, "gedit"), "2024-01-05T10:00:00");
  EXPECT_EQ(when(recent.by_name, "text editor"), "2024-02-01T08:00:00");
  EXPECT_EQ(when(recent.by_program, "gnome-text-editor"), "2024-02-01T08:00:00");
  EXPECT_EQ(when(recent.by_name, "firefox"), "2023-12-24T18:30:00");
  EXPECT_EQ(when(recent.by_program, "firefox"), "2023-12-24T18:30:00");
  // GLib dates an entry without a time to the moment of reading: such an entry, and one from the
  // future, say nothing.
  for (const char* key : {"notime", "future"}) {
    EXPECT_EQ(when(recent.by_name, key), "none") << key;
    EXPECT_EQ(when(recent.by_program, key), "none") << key;
  }
  // newest covers all dated entries except the future one, so it is the latest past time.
  ASSERT_TRUE(recent.newest);
  EXPECT_EQ(core::timestamp_text(*recent.newest), "2024-02-01T08:00:00");

  // The XML is cut off mid-attribute, so parsing fails.
  t.text_file("broken.xbel", "<xbel version=\"1.0\"><bookmark href=");
  for (const char* file : {"broken.xbel", "missing.xbel", ""}) {
    // The empty string is passed as the path itself, not as a path inside the tree.
    const auto none = read_recent_files(*file == '\0' ? "" : t.path(file));
    // A broken, missing or empty path gives empty maps and no newest time.
    EXPECT_TRUE(none.by_name.empty() && none.by_program.empty() && !none.newest) << file;
  }
}

struct timespec access_time(const std::string& path) {
  // st is zero-initialised, so a failed stat reports a zero time as well as a failed expectation.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_atim;
}

// A file installed the way dpkg does it (access time at installation, modification time at the
// package's build), then read once after a clock tick.
void install_then_read(test::TempTree& t, const std::string& relative, bool read) {
  // chmod inside program_file, and set_times after it, move the change time to now. The recorded
  // access time is then not after that change.
  program_file(t, relative);
  t.set_times(relative, kNoon20240115 - 100 * 86400, kNoon20240115);
  if (read) {
    // Relatime updates the access time on a read because it is not newer than the change time. The
    // pause keeps the new value strictly later, even on a clock that ticks coarsely.
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // past the coarse clock's tick
    // Reading one byte is enough to count as a read.
    std::ifstream(t.path(relative)).get();
  }
}

TEST(RecordedRead, OnlyAReadAfterTheLastChange) {
  test::TempTree t;
  // On a tmpfs of our own, which records reads whatever the fixture's file system does.
  const std::string mount_point = t.dir("relatime");
  // Mounting needs privilege. Without it the test is skipped rather than failed.
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_RELATIME, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
  }
  install_then_read(t, "relatime/installed", false);
  install_then_read(t, "relatime/read", true);
  t.dir("relatime/folder");
  // Every measurement is taken before the unmount, and every check comes after it, so a failing
  // ASSERT cannot leave the tmpfs mounted.
  const auto installed = recorded_read(t.path("relatime/installed"));
  const auto read = recorded_read(t.path("relatime/read"));
  const auto folder = recorded_read(t.path("relatime/folder"));
  // A missing file and a folder both give no time.
  const auto missing = recorded_read(t.path("relatime/missing"));
  const auto atime = access_time(t.path("relatime/read"));
  // A read recorded before the mount stopped recording reads is no longer the last one.
  const bool remounted =
      ::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_REMOUNT | MS_NOATIME, "size=1m") == 0;
  const auto after_remount = recorded_read(t.path("relatime/read"));
  ::umount2(mount_point.c_str(), MNT_DETACH);

  // The installed file's access time was set to before its change time, so recorded_read reports
  // nothing.
  EXPECT_FALSE(installed) << "installed, never read: its access time is not after its change";
  ASSERT_TRUE(read) << "read after installation";
  // The reported time is the file's own access time, exact to the nanosecond.
  EXPECT_EQ(read->seconds, atime.tv_sec);
  EXPECT_EQ(read->nanoseconds, atime.tv_nsec);
  EXPECT_FALSE(folder);
  EXPECT_FALSE(missing);
  ASSERT_TRUE(remounted) << std::strerror(errno);
  EXPECT_FALSE(after_remount) << "on a mount that records no reads";
}

// An empty Flatpak installation: the repository libflatpak opens (it would create one itself).
void flatpak_installation(test::TempTree& t, const std::string& root) {
  // The repository config and an objects folder are written in advance, so opening the
  // installation finds an existing repository.
  t.text_file(root + "/repo/config",
              "[core]\nrepo_version=1\nmode=bare-user-only\nmin-free-space-size=500MB\n");
  t.dir(root + "/repo/objects");
}

struct Deployment {
  // An empty origin together with a zero installed_size means nothing is recorded, and the size
  // must be measured from the files.
  std::string origin;
  std::uint64_t installed_size = 0;
  // Only "stable" gets 'a' commits, and any other branch gets 'b', so two branches of one app
  // never share a commit folder.
  std::string branch = "stable";
  // Only a current deployment gets the app's "current" link.
  bool current = true;
};

// The deploy record of a deployment: the GVariant "(ssasta{sv})" of origin, commit, sub-paths,
// installed size (big-endian) and metadata, whose record version says it needs no repository
// commit to complete it.
std::string deploy_record(const Deployment& d, const std::string& commit) {
  GVariantBuilder metadata;
  // The metadata dictionary carries only deploy-version 4.
  g_variant_builder_init(&metadata, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&metadata, "{sv}", "deploy-version", g_variant_new_int32(4));
  // The "^as" format takes a null-terminated array of strings, so this one is empty.
  const char* const no_subpaths[] = {nullptr};
  // Sinking the floating reference gives this code ownership. It keeps the bytes valid until they
  // are copied and then the reference is released.
  GVariant* record = g_variant_ref_sink(
      g_variant_new("(ss^ast@a{sv})", d.origin.c_str(), commit.c_str(), no_subpaths,
                    GUINT64_TO_BE(d.installed_size), g_variant_builder_end(&metadata)));
  // g_variant_get_data points into the variant, so the bytes are copied before the unref.
  std::string bytes(static_cast<const char*>(g_variant_get_data(record)),
                    g_variant_get_size(record));
  g_variant_unref(record);
  return bytes;
}

// <root>/app/<id>/<arch>/<branch>/<commit>/{deploy,files}, "active" naming the commit and, for
// the current branch, "current" naming the branch. Returns the deployment's folder.
std::string deploy_flatpak_app(test::TempTree& t, const std::string& root, const std::string& id,
                               const Deployment& d) {
  // 64 repeated letters make the commit name: 'a' for stable, 'b' for any other branch.
  const std::string commit(64, d.branch == "stable" ? 'a' : 'b');
  const std::string branch_dir = root + "/app/" + id + "/x86_64/" + d.branch;
  t.text_file(branch_dir + "/" + commit + "/deploy", deploy_record(d, commit));
  t.dir(branch_dir + "/" + commit + "/files");
  // "active" is relative to the branch folder, so it names the commit folder beside it.
  t.symlink(commit, branch_dir + "/active");
  if (d.current) {
    // "current" is relative to the app folder, hence "x86_64/<branch>".
    t.symlink("x86_64/" + d.branch, root + "/app/" + id + "/current");
  }
  return branch_dir + "/" + commit;
}

// A machine with Debian packages and Flatpak apps, all in one temporary tree.
struct FixtureMachine {
  test::TempTree t;
  FixtureMachine() {
    const std::string app = "[Desktop Entry]\nType=Application\nName=";
    // Of these six entries, only Editor and Viewer appear among FromAFixtureMachine's four listed
    // programs. Editor Extra is owned by editor and does not appear.
    t.text_file("share/applications/editor.desktop", app + "Editor\n");
    t.text_file("share/applications/editor-extra.desktop", app + "Editor Extra\n");
    t.text_file("share/applications/viewer.desktop", app + "Viewer\n");
    t.text_file("share/applications/nosize.desktop", app + "No Size\n");
    t.text_file("share/applications/hidden.desktop", app + "Hidden\nNoDisplay=true\n");
    t.text_file("share/applications/orphan.desktop", app + "Nobody Owns Me\n");
    // nosize has no Installed-Size, and hidden's only entry has NoDisplay. orphan.desktop is owned
    // by no package.
    t.text_file("dpkg/status",
                "Package: editor\nStatus: install ok installed\nInstalled-Size: 2048\n"
                "Maintainer: Editors <e@x>\n\n"
                "Package: viewer\nStatus: install ok installed\nInstalled-Size: 100\n"
                "Maintainer: Viewers <v@x>\n\n"
                "Package: nosize\nStatus: install ok installed\n\n"
                "Package: hidden\nStatus: install ok installed\nInstalled-Size: 5\n");
    // "/usr" stands among the owned paths, as in real .list files. Only paths that are desktop
    // entries tie a package to an entry.
    t.text_file("dpkg/info/editor.list",
                "/usr\n" + t.path("share/applications/editor-extra.desktop") + "\n" +
                    t.path("share/applications/editor.desktop") + "\n");
    t.text_file("dpkg/info/viewer.list", t.path("share/applications/viewer.desktop") + "\n");
    t.text_file("dpkg/info/nosize.list", t.path("share/applications/nosize.desktop") + "\n");
    t.text_file("dpkg/info/hidden.list", t.path("share/applications/hidden.desktop") + "\n");
    // The .list file's time gives the Editor install date, which appears as 20240115 in the fields
    // and as 2024-01-15 in the CLI's JSON.
    t.set_times("dpkg/info/editor.list", kNoon20240115, kNoon20240115);
    flatpak_installation(t, "flatpak");
    // A recorded 10 MiB is listed as 10240 KiB.
    deploy_flatpak_app(t, "flatpak", "org.example.Paint", {"flathub", 10 * 1024 * 1024});
    // Another branch of the same app, installed but not the one in use.
    deploy_flatpak_app(t, "flatpak", "org.example.Paint", {"flathub-beta", 1, "beta", false});
    t.text_file("flatpak/exports/share/applications/org.example.Paint.desktop",
                app + "Paint\nX-Flatpak=org.example.Paint\n");
    flatpak_installation(t, "user-flatpak");
    // No recorded size and no origin: its files are measured.
    const std::string notes = deploy_flatpak_app(t, "user-flatpak", "org.example.Notes", {});
    t.text_file(notes + "/files/bin/notes", std::string(3000, 'n'));
    t.text_file("user-flatpak/exports/share/applications/org.example.Notes.desktop",
                app + "Notes\n");
    // It has a deployment but no exported entry, and it is absent from the four listed programs.
    deploy_flatpak_app(t, "user-flatpak", "org.example.NoEntry", {"flathub", 4096});
    // 500 bytes under the editor's config Cache folder, which the CLI reports as Editor's
    // cache_size and cache_paths.
    t.text_file("home/.config/editor/Cache/blob", std::string(500, 'c'));
  }
};

// One listed program, field by field.
std::vector<std::string> fields(const core::InstalledProgram& p) {
  // The order of the fields is the order of the expected vectors below.
  return {p.name,      std::to_string(p.size_kib), p.install_date, p.publisher, p.location,
          p.uninstall, p.quiet_uninstall};
}

TEST(InstalledPrograms, FromAFixtureMachine) {
  FixtureMachine m;
  const auto entries = desktop_entries({m.t.path("share/applications")});
  auto programs = dpkg_programs(entries, m.t.path("dpkg"));
  // The flag marks the second installation as the user's, which adds --user to its uninstall
  // commands.
  auto flatpaks =
      flatpak_programs({{m.t.path("flatpak"), false}, {m.t.path("user-flatpak"), true}});
  programs.insert(programs.end(), flatpaks.begin(), flatpaks.end());
  // Listed largest first: Paint at 10240 KiB, Editor at 2048, Viewer at 100, Notes at 3.
  const auto listed = listed_programs(programs);
  ASSERT_EQ(listed.size(), 4U);
  EXPECT_EQ(
      fields(listed[0]),
      (std::vector<std::string>{
          "Paint", "10240", local_date_of(m.t.path("flatpak/app/org.example.Paint/current/active")),
          "flathub", m.t.path("flatpak/app/org.example.Paint"),
          "flatpak uninstall org.example.Paint", "flatpak uninstall -y org.example.Paint"}));
  EXPECT_EQ(fields(listed[1]),
            (std::vector<std::string>{"Editor", "2048", "20240115", "Editors <e@x>", "",
                                      "pkexec dpkg --remove editor", ""}));
  EXPECT_EQ(listed[2].name, "Viewer");
  EXPECT_EQ(listed[3].name, "Notes");
  // 3000 / 1024 ≈ 2.93, which rounds up to 3.
  EXPECT_EQ(listed[3].size_kib, 3U); // 3000 bytes of files, rounded up to KiB
  EXPECT_EQ(listed[3].publisher, "");
  EXPECT_EQ(listed[3].quiet_uninstall, "flatpak uninstall --user -y org.example.Notes");
}

TEST(FlatpakPrograms, BrokenInstallationsGiveNothing) {
  const std::string entry = "[Desktop Entry]\nType=Application\nName=Paint\n";
  const std::string exported = "inst/exports/share/applications/org.example.Paint.desktop";
  struct Case {
    const char* what;
    void (*make)(test::TempTree&);
    const char* never_created = nullptr; // opening an installation must not make one
    bool exports = true;                 // the app's desktop entry is there
  };
  // Each case damages one layer of an installation: the folder, the repository and its objects,
  // the app folder, the deploy record's bytes, or the active link. Every case must give no
  // programs, whether opened as system or as user.
  const Case cases[] = {
      {"no folder", [](test::TempTree&) {}, "inst", false},
      {"a file for a folder", [](test::TempTree& t) { t.text_file("inst", "x"); }, nullptr, false},
      {"no repository",
       [](test::TempTree& t) {
         deploy_flatpak_app(t, "inst", "org.example.Paint", {"o", 9});
       },
       "inst/repo"},
      {"a file for the repository",
       [](test::TempTree& t) {
         deploy_flatpak_app(t, "inst", "org.example.Paint", {"o", 9});
         t.text_file("inst/repo", "x");
       }},
      {"a repository without objects",
       [](test::TempTree& t) {
         deploy_flatpak_app(t, "inst", "org.example.Paint", {"o", 9});
         t.text_file("inst/repo/config", "[core]\nrepo_version=1\nmode=bare-user-only\n");
       }},
      {"a file for the apps",
       [](test::TempTree& t) {
         flatpak_installation(t, "inst");
         t.text_file("inst/app", "x");
       }},
      {"a deploy record of other bytes",
       [](test::TempTree& t) {
         flatpak_installation(t, "inst");
         const auto dir = deploy_flatpak_app(t, "inst", "org.example.Paint", {"o", 9});
         // 40 bytes of 0xff are not a valid record, and the record replaces the real one.
         t.text_file(dir + "/deploy", std::string(40, '\xff'));
       }},
      {"a cut deploy record",
       [](test::TempTree& t) {
         flatpak_installation(t, "inst");
         const auto dir = deploy_flatpak_app(t, "inst", "org.example.Paint", {"o", 9});
         const auto deploy = dir + "/deploy";
         // Only the first 20 bytes of the real record are kept.
         t.text_file(deploy, t.read(deploy).substr(0, 20));
       }},
      {"an empty deploy record",
       [](test::TempTree& t) {
         flatpak_installation(t, "inst");
         t.text_file(deploy_flatpak_app(t, "inst", "org.example.Paint", {"o", 9}) + "/deploy", "");
       }},
      {"an active link to nothing",
       [](test::TempTree& t) {
         flatpak_installation(t, "inst");
         t.dir("inst/app/org.example.Paint/x86_64/stable");
         // "active" names a commit folder that does not exist.
         t.symlink("gone", "inst/app/org.example.Paint/x86_64/stable/active");
         t.symlink("x86_64/stable", "inst/app/org.example.Paint/current");
       }},
  };
  for (const auto& c : cases) {
    test::TempTree t;
    c.make(t);
    if (c.exports) {
      // The exported entry is written in every case except those where "inst" must not exist or is
      // a file.
      t.text_file(exported, entry);
    }
    for (const bool user : {false, true}) {
      // Both the system and user forms must give nothing for each broken layout.
      EXPECT_TRUE(flatpak_programs({{t.path("inst"), user}}).empty()) << c.what;
    }
    if (c.never_created != nullptr) {
      EXPECT_FALSE(t.exists(c.never_created)) << c.what;
    }
  }
}

TEST(FlatpakPrograms, SystemInstallationsAnAdministratorDeclared) {
  test::TempTree t;
  // Only "[Installation …]" groups with an absolute Path count. The "relative" entry and a.conf's
  // [Other] group are ignored.
  t.text_file("etc/installations.d/b.conf", "[Installation \"sd\"]\nPath=" + t.path("sd") +
                                                "\nDisplayName=SD card\n"
                                                "[Installation \"relative\"]\nPath=relative\n");
  t.text_file("etc/installations.d/a.conf", "# first\n[Installation \"extra\"]\nPath=" +
                                                t.path("extra") + "\n[Other]\nPath=/other\n");
  // Only .conf files are read, and a file without a group gives nothing.
  t.text_file("etc/installations.d/notes.txt", "[Installation \"txt\"]\nPath=/txt\n");
  t.text_file("etc/installations.d/broken.conf", "Path=/broken\n");
  const auto paths_of = [](const std::vector<FlatpakInstallation>& installations) {
    std::vector<std::string> paths;
    for (const auto& i : installations) {
      paths.push_back(i.path + (i.user ? " (user)" : ""));
    }
    return paths;
  };
  // Files are read in name order, so a.conf's "extra" comes before b.conf's "sd".
  EXPECT_EQ(paths_of(configured_flatpak_installations(t.path("etc"))),
            (std::vector<std::string>{t.path("extra"), t.path("sd")}));
  EXPECT_TRUE(configured_flatpak_installations(t.path("missing")).empty());

  core::Places places;
  places.data_home = t.path("home/.local/share");
  // The declared installations are read from this folder. With FLATPAK_USER_DIR unset, the user
  // installation is data_home/flatpak.
  const ScopedDesktopEnv config("FLATPAK_CONFIG_DIR", t.path("etc").c_str());
  const ScopedDesktopEnv user("FLATPAK_USER_DIR", nullptr);
  {
    const ScopedDesktopEnv system("FLATPAK_SYSTEM_DIR", nullptr);
    // With no system directory given, the default system installation comes first, then the
    // declared ones in file order, then the user's.
    EXPECT_EQ(paths_of(program_sources(places).flatpak),
              (std::vector<std::string>{"/var/lib/flatpak", t.path("extra"), t.path("sd"),
                                        t.path("home/.local/share/flatpak") + " (user)"}));
  }
  const ScopedDesktopEnv system("FLATPAK_SYSTEM_DIR", t.path("system").c_str());
  // A given system directory replaces both the default and the declared installations.
  EXPECT_EQ(paths_of(program_sources(places).flatpak),
            (std::vector<std::string>{t.path("system"),
                                      t.path("home/.local/share/flatpak") + " (user)"}));
}

TEST(InstalledPrograms, CliOnAFixtureMachine) {
  FixtureMachine m;
  // Every source the CLI reads is redirected into the fixture through its environment.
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
  // The CLI reports size in bytes: 2048 KiB is 2048 * 1024.
  EXPECT_EQ(editor["size"], 2048 * 1024);
  EXPECT_EQ(editor["publisher"], "Editors <e@x>");
  EXPECT_EQ(editor["install_date"], "2024-01-15");
  EXPECT_EQ(editor["uninstall_string"], "pkexec dpkg --remove editor");
  EXPECT_EQ(editor["cache_size"], 500);
  EXPECT_EQ(editor["cache_paths"], nlohmann::json::array({m.t.path("home/.config/editor/Cache")}));
  // The fixture has just written home/.config/editor, and a last use dated today is what is
  // expected.
  EXPECT_NE(editor["last_used"], "");
  EXPECT_EQ(editor["days_since_used"], 0);
  EXPECT_EQ(apps[0]["quiet_uninstall_string"], "flatpak uninstall -y org.example.Paint");

  // Every source points at a path that does not exist, and XDG_CONFIG_HOME is not set.
  auto empty = test::run_process({test::cli_path(), "get_installed_apps"},
                                 {{"HOME", m.t.path("home")},
                                  {"XDG_DATA_DIRS", m.t.path("nothing")},
                                  {"XDG_DATA_HOME", m.t.path("nothing")},
                                  {"DPKG_ADMINDIR", m.t.path("nothing")},
                                  {"FLATPAK_SYSTEM_DIR", m.t.path("nothing")},
                                  {"FLATPAK_USER_DIR", m.t.path("nothing")}});
  EXPECT_EQ(empty.exit_code, 0) << empty.err;
  // With no programs, the output is an empty JSON array and a newline.
  EXPECT_EQ(empty.out, "[]\n");
}

// Each program's last use from the first source that has one, and the source named.
TEST(InstalledPrograms, CliSaysWhereEachLastUseComesFrom) {
  FixtureMachine m;
  // now is taken once, and both the fixture times and the expected texts are derived from it.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const auto iso_days_ago = [&](std::int64_t days) {
    // Times are formatted in UTC with a Z, as the recent-files list stores them.
    g_autoptr(GDateTime) t = g_date_time_new_from_unix_utc(now - days * 86400);
    g_autofree gchar* text = g_date_time_format(t, "%Y-%m-%dT%H:%M:%SZ");
    return std::string(text);
  };
  // Editor: an entry of its second desktop file, though its data folder changed since.
  // Notes: in the list inside its own Flatpak data folder. Viewer: only its data folder.
  m.t.text_file("home/.local/share/recently-used.xbel",
                recent_files({{"a.txt", "editor-extra", "editor-extra %u", iso_days_ago(40)},
                              {"b.txt", "Unrelated", "unrelated %u", iso_days_ago(1)}}));
  // A Flatpak app's own list lives under ~/.var/app/<id>/data, not in the user's list.
  m.t.text_file("home/.var/app/org.example.Notes/data/recently-used.xbel",
                recent_files({{"n.md", "notes", "notes %u", iso_days_ago(3)}}));
  m.t.text_file("home/.config/viewer/state", "v");
  // Both the file and its folder are dated seven days back, and the data-folder source is expected
  // to report seven days.
  m.t.set_times("home/.config/viewer/state", now - 7 * 86400, now - 7 * 86400);
  m.t.set_times("home/.config/viewer", now - 7 * 86400, now - 7 * 86400);
  // Quill: an AppImage read after it was made executable. Idle: one never run since download.
  install_then_read(m.t, "home/Applications/Quill.AppImage", true);
  // Idle is written but never made executable and never read, so it has no recorded use.
  m.t.text_file("home/AppImages/Idle.AppImage", std::string(2000, 'i'));
  auto r = test::run_process({test::cli_path(), "get_installed_apps"},
                             {{"HOME", m.t.path("home")},
                              {"XDG_DATA_HOME", m.t.path("home/.local/share")},
                              {"XDG_CONFIG_HOME", m.t.path("home/.config")},
                              {"XDG_DATA_DIRS", m.t.path("share")},
                              {"DPKG_ADMINDIR", m.t.path("dpkg")},
                              {"FLATPAK_SYSTEM_DIR", m.t.path("flatpak")},
                              {"FLATPAK_USER_DIR", m.t.path("user-flatpak")}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::map<std::string, std::string> seen;
  for (const auto& app : nlohmann::json::parse(r.out)) {
    // A program with no use has an empty source and last_used and a null day count. dump() prints
    // that count as "null", which gives the text " null ".
    seen[app["name"].get<std::string>()] = app["last_used_source"].get<std::string>() + " " +
                                           app["days_since_used"].dump() + " " +
                                           app["last_used"].get<std::string>();
  }
  struct stat quill {};
  ASSERT_EQ(::stat(m.t.path("home/Applications/Quill.AppImage").c_str(), &quill), 0);
  // The access time is read only after the CLI has run, because its value is known only then.
  const std::string read_at = core::timestamp_text({quill.st_atim.tv_sec, quill.st_atim.tv_nsec});
  const auto at = [&](std::int64_t days) { return core::timestamp_text({now - days * 86400, 0}); };
  EXPECT_EQ(seen, (std::map<std::string, std::string>{{"Editor", "recently-used 40 " + at(40)},
                                                      {"Notes", "recently-used 3 " + at(3)},
                                                      {"Viewer", "data-folder 7 " + at(7)},
                                                      {"Quill", "access-time 0 " + read_at},
                                                      {"Idle", " null "},
                                                      {"Paint", " null "}}))
      << r.out;
}

// The desktop the user runs and the language they read, as the CLI's environment gives them.
TEST(InstalledPrograms, CliNamesAndShowsEntriesForTheUsersDesktop) {
  test::TempTree t;
  const std::string app = "[Desktop Entry]\nType=Application\nName=";
  // tool.desktop is restricted to GNOME and XFCE, kde-tool.desktop to KDE, and plain.desktop is
  // hidden only on GNOME.
  t.text_file("share/applications/tool.desktop",
              app + "Tool\nName[de]=Werkzeug\nOnlyShowIn=GNOME;XFCE;\n");
  t.text_file("share/applications/kde-tool.desktop", app + "KDE Tool\nOnlyShowIn=KDE;\n");
  t.text_file("share/applications/plain.desktop", app + "Plain\nNotShowIn=GNOME;\n");
  std::string status;
  // Each package owns its one entry and has the same size, so size gives no order among them.
  for (const char* package : {"tool", "kde-tool", "plain"}) {
    status += std::string("Package: ") + package + "\nStatus: install ok installed\n" +
              "Installed-Size: 10\n\n";
    t.text_file(std::string("dpkg/info/") + package + ".list",
                t.path(std::string("share/applications/") + package + ".desktop") + "\n");
  }
  t.text_file("dpkg/status", status);
  const auto names_on = [&](const char* desktop, const char* language) {
    auto r = test::run_process({test::cli_path(), "get_installed_apps"},
                               {{"HOME", t.path("home")},
                                {"XDG_DATA_HOME", t.path("home/.local/share")},
                                {"XDG_DATA_DIRS", t.path("share")},
                                {"XDG_CURRENT_DESKTOP", desktop},
                                {"LANGUAGE", language},
                                {"DPKG_ADMINDIR", t.path("dpkg")},
                                {"FLATPAK_SYSTEM_DIR", t.path("nothing")},
                                {"FLATPAK_USER_DIR", t.path("nothing")}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& a : nlohmann::json::parse(r.out)) {
      names.push_back(a["name"].get<std::string>());
    }
    // Sorting removes the order from the comparison.
    std::sort(names.begin(), names.end());
    return names;
  };
  // On GNOME only tool is shown, and under "de" it takes its German name.
  EXPECT_EQ(names_on("GNOME", "de"), std::vector<std::string>{"Werkzeug"});
  // XDG_CURRENT_DESKTOP is a colon-separated list, and "GNOME" in it is enough to match. There is
  // no French name, so the untranslated one is used.
  EXPECT_EQ(names_on("ubuntu:GNOME", "fr"), std::vector<std::string>{"Tool"});
  // With no names for de_DE or de in these entries, the untranslated names are listed.
  EXPECT_EQ(names_on("KDE", "de_DE"), (std::vector<std::string>{"KDE Tool", "Plain"}));
  // An empty desktop matches no OnlyShowIn list, and no NotShowIn list excludes it.
  EXPECT_EQ(names_on("", "C"), std::vector<std::string>{"Plain"});
  // Pointing FLATPAK_* at a missing path must not create it.
  EXPECT_FALSE(t.exists("nothing"));
}

} // namespace
} // namespace cindral::platform
