// A richer set of findings for the page screenshots: three drives, the seven categories, 25
// large files, old downloads, duplicate groups and 150 applications with caches and idle ones.
// Deterministic, so two runs give the same pictures.

const HOME = "/home/ann";
const DAY = 86_400_000;

function seeded(seed) {
  let s = seed;
  return () => {
    s = (s * 1_103_515_245 + 12_345) % 2_147_483_648;
    return s / 2_147_483_648;
  };
}

const stamp = (now, daysAgo) => new Date(now - daysAgo * DAY).toISOString().slice(0, 19);

function fileAt(folder, name, size, modified) {
  const dot = name.lastIndexOf(".");
  return {
    path: `${folder}/${name}`,
    name,
    size,
    modified,
    accessed: modified,
    ext: dot > 0 ? name.slice(dot + 1).toLowerCase() : "",
    is_dir: false,
  };
}

const largeNames = [
  ["Videos", "wedding-4k-master.mov"],
  ["VirtualBox VMs/win11", "win11.vdi"],
  ["Downloads", "debian-12.8.0-amd64-DVD-1.iso"],
  ["Videos", "screen-recording-2024-03-02.mkv"],
  ["Projects/render", "scene_final.blend1"],
  ["Music/lossless", "symphony-no9.flac"],
  ["Downloads", "Steam-Installer.exe"],
  ["Pictures/raw", "panorama-stitched.psd"],
  ["Backups", "photos-2022.zip"],
  ["Backups", "home-2023-12.tar.gz"],
  ["Videos", "lecture-07.mp4"],
  ["Downloads", "android-studio.tar.gz"],
  ["Documents", "annual-report-scans.pdf"],
  [".local/share/Trash/files", "old-project.7z"],
  ["Projects/ml", "weights-checkpoint"],
  ["Music", "podcast-archive.wav"],
  ["Videos", "gopro-dive.mp4"],
  ["Pictures", "timelapse-frames.rar"],
  ["Documents", "budget-2019-2024.xlsx"],
  ["Downloads", "node-v20.tar.xz"],
  ["Projects/db", "dump.sql"],
  ["Videos", "clip_0042.avi"],
  ["Documents", "thesis-figures.pptx"],
  ["Downloads", "LibreOffice_24.2.msi"],
  ["Pictures", "scan-0001.png"],
];

const oldDownloadNames = [
  "gimp-2.10.36-setup.exe",
  "ubuntu-22.04-desktop.iso",
  "invoice-2023-11.pdf",
  "driver-pack.zip",
  "Zoom_installer.msi",
  "holiday-photos.rar",
  "font-collection",
  "vlc-3.0.20.exe",
  "resume-old.docx",
  "dataset-sample.csv",
  "keyboard-firmware.bin",
  "slides-meetup.pptx",
  "printer-manual.pdf",
  "python-3.11.exe",
  "wallpapers.7z",
  "song-demo.mp3",
  "screencast.mov",
  "tax-return-2022.pdf",
  "setup-notes.txt",
  "game-mod-pack.zip",
  "inkscape-1.3.msi",
  "backup-phone.tar",
  "receipt-scan.jpg",
];

const appNames = [
  "Firefox",
  "Thunderbird",
  "LibreOffice Writer",
  "LibreOffice Calc",
  "GIMP",
  "Inkscape",
  "Blender",
  "Krita",
  "Audacity",
  "VLC media player",
  "OBS Studio",
  "Kdenlive",
  "Shotcut",
  "Darktable",
  "RawTherapee",
  "Steam",
  "Lutris",
  "Discord",
  "Slack",
  "Signal",
  "Telegram",
  "Element",
  "Visual Studio Code",
  "Android Studio",
  "IntelliJ IDEA",
  "PyCharm",
  "Eclipse",
  "Code::Blocks",
  "Geany",
  "Meld",
  "GNOME Boxes",
  "VirtualBox",
  "Remmina",
  "FileZilla",
  "Transmission",
  "qBittorrent",
  "Calibre",
  "Okular",
  "Evince",
  "Zotero",
  "Spotify",
  "Rhythmbox",
  "Lollypop",
  "Shortwave",
  "Cheese",
  "Scribus",
  "FreeCAD",
  "KiCad",
  "OpenSCAD",
  "Cura",
  "PrusaSlicer",
  "Godot Engine",
  "Unity Hub",
  "MuseScore",
  "Ardour",
  "LMMS",
  "Hydrogen",
  "Mixxx",
  "Pitivi",
  "Handbrake",
  "MakeMKV",
  "Brasero",
  "Déjà Dup",
  "Timeshift",
  "BleachBit",
  "GParted",
  "Baobab",
  "Filelight",
  "KeePassXC",
  "Bitwarden",
  "Nextcloud",
  "Dropbox",
  "Syncthing",
  "Joplin",
  "Obsidian",
  "Logseq",
  "Anki",
  "Stellarium",
  "Celestia",
  "Marble",
  "QGIS",
  "GnuCash",
  "KMyMoney",
  "HomeBank",
  "Chromium",
  "Brave",
  "Vivaldi",
  "Tor Browser",
  "Epiphany",
  "Evolution",
  "Geary",
  "Claws Mail",
  "Pidgin",
  "HexChat",
  "Polari",
  "Zoom",
  "Skype",
  "Teams",
  "Jitsi Meet",
  "Postman",
  "Insomnia",
  "DBeaver",
  "pgAdmin",
  "MySQL Workbench",
  "Wireshark",
  "Ghidra",
  "Cutter",
  "Bless",
  "GHex",
  "Sublime Text",
  "Kate",
  "Gedit",
  "Emacs",
  "Neovim Qt",
  "Atom",
  "Zed",
  "Docker Desktop",
  "Podman Desktop",
  "Minikube",
  "Lens",
  "Flatseal",
  "Warehouse",
  "Extension Manager",
  "Tweaks",
  "dconf Editor",
  "Solanum",
  "Pomodoro",
  "Fragments",
  "Gnome Maps",
  "Weather",
  "Clocks",
  "Calculator",
  "Characters",
  "Fonts",
  "Document Scanner",
  "Simple Scan",
  "Shotwell",
  "digiKam",
  "Gwenview",
  "Eye of GNOME",
  "Xournal++",
  "Rnote",
  "Drawing",
  "Pinta",
  "Mypaint",
  "Synfig Studio",
  "Natron",
  "Olive",
  "Cinelerra",
  "Avidemux",
];

const publishers = [
  "Mozilla",
  "The Document Foundation",
  "GNOME",
  "KDE",
  "Blender Foundation",
  "Valve",
  "JetBrains",
  "Microsoft",
  "Google",
  "VideoLAN",
  "",
  "Debian",
  "Flathub",
];

export function richFindings(now = Date.now()) {
  const random = seeded(7);
  const drives = [
    { letter: "/", name: "root", total: 512e9, free: 141e9, used: 371e9, fs_type: "ext4" },
    { letter: "/home", name: "Home", total: 1e12, free: 69e9, used: 931e9, fs_type: "btrfs" },
    { letter: "/mnt/archive", name: "", total: 2e12, free: 380e9, used: 1.62e12, fs_type: "xfs" },
  ];
  const categories = [
    ["System Files", "⚙️", 38.4e9, 412_873, ["/usr", "/boot", "/var/log"]],
    ["Applications", "📦", 21.7e9, 96_114, ["/opt", "/var/lib/flatpak", "/var/lib/snapd/snaps"]],
    ["Documents", "📄", 12.9e9, 18_422, [`${HOME}/Documents`, `${HOME}/Desktop`]],
    ["Media Files", "🎬", 187.2e9, 52_907, [`${HOME}/Pictures`, `${HOME}/Videos`, `${HOME}/Music`]],
    ["Downloads", "📥", 46.3e9, 1_284, [`${HOME}/Downloads`]],
    ["Cache & Temp", "🗑️", 9.8e9, 143_650, [`${HOME}/.cache`, "/var/tmp"]],
    ["App Data", "📁", 17.5e9, 88_031, [`${HOME}/.local/share`, `${HOME}/.config`]],
  ].map(([name, icon, size, items, paths]) => ({ name, icon, size, items, paths }));

  const largeFiles = largeNames.map(([folder, name], i) =>
    fileAt(`${HOME}/${folder}`, name, Math.round(6.4e9 * 0.82 ** i + 52e6), stamp(now, i * 37 + 3)),
  );
  const oldDownloads = oldDownloadNames.map((name, i) =>
    fileAt(`${HOME}/Downloads`, name, Math.round(random() * 900e6 + 2e6), stamp(now, 61 + i * 23)),
  );
  const duplicates = Array.from({ length: 14 }, (_, i) => {
    const size = Math.round(random() * 400e6 + 1e6);
    const count = 2 + (i % 3);
    const files = Array.from({ length: count }, (_, k) =>
      fileAt(
        `${HOME}/${["Pictures", "Downloads", "Backups"][k % 3]}`,
        `copy-${i}-${k}.jpg`,
        size,
        stamp(now, 100 + i),
      ),
    );
    return { size, count, wasted_space: size * (count - 1), files };
  });

  const installedApps = appNames.slice(0, 150).map((name, i) => {
    const idleDays = i % 4 === 3 ? null : Math.round(random() ** 2 * 600);
    const cacheSize = i % 3 === 0 ? Math.round(random() ** 3 * 3e9 + 4e6) : 0;
    const slug = name.toLowerCase().replace(/[^a-z0-9]+/g, "-");
    const flatpak = i % 5 === 1;
    return {
      name,
      size: Math.round((random() ** 2 * 4e9 + 2e6) / 1024) * 1024,
      publisher: publishers[i % publishers.length],
      install_date: i % 7 === 6 ? "" : `20${18 + (i % 7)}-0${1 + (i % 9)}-1${i % 10}`,
      location: flatpak ? `/var/lib/flatpak/app/org.example.${slug}` : "",
      uninstall_string: i % 11 === 10 ? "" : `pkexec dpkg --remove ${slug}`,
      quiet_uninstall_string: flatpak ? `flatpak uninstall -y org.example.${slug}` : "",
      last_used: idleDays === null ? "" : stamp(now, idleDays),
      days_since_used: idleDays,
      cache_size: cacheSize,
      cache_paths:
        cacheSize > 0
          ? [`${HOME}/.cache/${slug}`, `${HOME}/.config/${slug}/Cache`].slice(0, 1 + (i % 2))
          : [],
    };
  });

  return {
    get_system_info: {
      hostname: "studio-ws",
      os_version: "Debian GNU/Linux 12 (bookworm)",
      total_memory: 32e9,
      used_memory: 11e9,
      cpu_count: 8,
      home_dir: HOME,
    },
    get_drives: drives,
    scan_categories: categories,
    find_large_files: largeFiles,
    find_old_downloads: oldDownloads,
    get_temp_info: { total_size: 3_412_000_000, total_files: 18_344, details: [] },
    get_recycle_bin_size: { size: 1_187_000_000, count: 212 },
    find_duplicates: duplicates,
    get_installed_apps: installedApps,
  };
}
