// The explore commands for a plain browser: a made-up home folder of about ten thousand entries,
// a short build that pushes its progress as the window's host does, listings and removals.

import {
  JOB_EVENT,
  type ExploreEntry,
  type ExploreFolder,
  type ExploreGroup,
  type ExploreStatus,
  type ExploreTrashResult,
} from "../records";

interface Node {
  name: string;
  path: string;
  kind: ExploreEntry["kind"];
  size: number;
  disk: number;
  items: number;
  modified: string;
  group: ExploreGroup;
  note: string;
  parent: Node | null;
  children: Node[];
}

const BUILD_MS = 1600;
const TICK_MS = 200;
const DAY = 86_400_000;
const NOW = Date.UTC(2026, 11, 1);

function seeded(seed: number) {
  let s = seed;
  return () => {
    s = (s * 1_103_515_245 + 12_345) % 2_147_483_648;
    return s / 2_147_483_648;
  };
}

const groupOf = (name: string): ExploreGroup => {
  const ext = name.slice(name.lastIndexOf(".") + 1).toLowerCase();
  if (["mp4", "mkv", "mov", "jpg", "png", "mp3", "flac"].includes(ext)) return "media";
  if (["pdf", "docx", "xlsx", "txt", "md"].includes(ext)) return "documents";
  if (["zip", "iso", "tar", "gz", "7z"].includes(ext)) return "archives";
  if (["exe", "so", "dll", "pak", "bin"].includes(ext)) return "applications";
  if (["cache", "tmp", "idx"].includes(ext)) return "cache";
  return "other";
};

function makeTree(rootPath: string): Node {
  const sep = rootPath.includes("\\") ? "\\" : "/";
  const random = seeded(rootPath.length * 7919 + 17);
  const stamp = () => new Date(NOW - Math.floor(random() * 900) * DAY).toISOString().slice(0, 19);
  const node = (parent: Node | null, name: string, kind: Node["kind"], note = ""): Node => {
    const path = parent ? `${parent.path.replace(/[/\\]$/, "")}${sep}${name}` : rootPath;
    const made: Node = {
      name,
      path,
      kind,
      size: 0,
      disk: 0,
      items: 0,
      modified: stamp(),
      group: "other",
      note,
      parent,
      children: [],
    };
    parent?.children.push(made);
    return made;
  };
  const file = (parent: Node, name: string, size: number) => {
    const f = node(parent, name, "file");
    f.size = Math.round(size);
    f.disk = Math.ceil(f.size / 4096) * 4096;
    f.group = groupOf(name);
  };
  const folder = (parent: Node, name: string, fill: (n: Node) => void) => {
    const d = node(parent, name, "folder");
    fill(d);
    return d;
  };
  const files = (parent: Node, count: number, name: (i: number) => string, max: number) => {
    for (let i = 0; i < count; i++) file(parent, name(i), (0.05 + random()) * max);
  };

  const root = node(null, rootPath, "folder");
  folder(root, "Videos", (d) => {
    files(d, 14, (i) => `clip-${2012 + i}.mp4`, 3e9);
  });
  folder(root, "Pictures", (d) => {
    for (let y = 2018; y <= 2025; y++)
      folder(d, String(y), (p) => {
        files(p, 90, (i) => `IMG_${y}${String(i).padStart(4, "0")}.jpg`, 8e6);
      });
  });
  folder(root, "Music", (d) => {
    for (const artist of ["Nils Frahm", "Bonobo", "Low"])
      folder(d, artist, (a) => {
        files(a, 12, (i) => `track-${i + 1}.flac`, 4e7);
      });
  });
  folder(root, "Documents", (d) => {
    files(d, 40, (i) => (i % 3 ? `report-${i}.pdf` : `notes-${i}.docx`), 6e6);
    folder(d, "Taxes", (t) => {
      files(t, 12, (i) => `return-${2014 + i}.pdf`, 2e6);
    });
    file(d, "locked.db", 3e8);
  });
  folder(root, "Downloads", (d) => {
    file(d, "debian-12-amd64-DVD-1.iso", 3.9e9);
    files(d, 25, (i) => (i % 2 ? `archive-${i}.zip` : `setup-${i}.exe`), 2e8);
  });
  folder(root, ".cache", (d) => {
    for (const app of ["browser", "thumbnails", "pip", "fontconfig"])
      folder(d, app, (c) => {
        files(c, 300, (i) => `${i.toString(16)}.cache`, 4e5);
      });
  });
  folder(root, "Projects", (d) => {
    folder(d, "atlas", (p) => {
      folder(p, "node_modules", (m) => {
        for (let i = 0; i < 2400; i++)
          folder(m, `pkg-${i.toString(36)}`, (k) => {
            files(k, 3, (j) => (j ? `lib-${j}.js` : "package.json"), 6e4);
          });
      });
      files(p, 30, (i) => `src-${i}.ts`, 4e4);
    });
  });
  folder(root, "Games", (d) => {
    for (const game of ["Hollow Knight", "Celeste"])
      folder(d, game, (g) => {
        files(g, 6, (i) => `data${i}.pak`, 1.2e9);
      });
  });
  node(root, "Network", "folder", "mount point");
  node(root, "Private", "folder", "unreadable: Permission denied (os error 13)");
  total(root);
  return root;
}

/** Sums sizes bottom-up and colours each folder by the kind of content that dominates it. */
function total(n: Node): void {
  if (n.kind !== "folder") return;
  const byGroup = new Map<ExploreGroup, number>();
  n.size = n.disk = n.items = 0;
  for (const child of n.children) {
    total(child);
    n.size += child.size;
    n.disk += child.disk;
    n.items += 1 + child.items;
    byGroup.set(child.group, (byGroup.get(child.group) ?? 0) + child.size);
  }
  let best = 0;
  for (const [group, size] of byGroup) {
    if (size > best) [best, n.group] = [size, group];
  }
}

let tree: Node | null = null;
let status: ExploreStatus = {
  state: "idle",
  root: "",
  entries: 0,
  bytes: 0,
  disk_bytes: 0,
  folders_queued: 0,
  elapsed_ms: 0,
  complete: false,
  error: "",
};
let timer: ReturnType<typeof setInterval> | null = null;

function push() {
  window.dispatchEvent(new CustomEvent(JOB_EVENT, { detail: { job: "explore", status } }));
}

function startExplore({ rootPath }: { rootPath: string }, fromFile = false): ExploreStatus {
  if (timer) clearInterval(timer);
  tree = makeTree(rootPath);
  const built = tree;
  const started = Date.now();
  const progress = () => Math.min(1, (Date.now() - started) / BUILD_MS);
  status = {
    ...status,
    state: "running",
    root: rootPath,
    complete: false,
    error: "",
    from_file: fromFile,
  };
  const tick = () => {
    const share = progress();
    status = {
      ...status,
      entries: Math.round(built.items * share),
      bytes: Math.round(built.size * share),
      disk_bytes: Math.round(built.disk * share),
      folders_queued: Math.round(400 * (1 - share)),
      elapsed_ms: Date.now() - started,
    };
    if (share >= 1 && timer) {
      clearInterval(timer);
      timer = null;
      status = { ...status, state: "done", complete: true };
    }
    push();
  };
  timer = setInterval(tick, TICK_MS);
  tick();
  return status;
}

function stopExplore(): ExploreStatus {
  if (timer) {
    clearInterval(timer);
    timer = null;
    status = { ...status, state: "stopped", complete: false };
    setTimeout(push, 0);
  }
  return status;
}

function find(path: string): Node {
  if (status.state === "running") throw new Error("The explore index is still being built");
  if (!tree) throw new Error("No explore index");
  let at: Node | undefined = tree;
  if (path !== tree.path) {
    if (!path.startsWith(tree.path)) throw new Error(`${path} is not in the explore index`);
    const parts = path.slice(tree.path.length).split(/[/\\]/).filter(Boolean);
    for (const part of parts) at = at?.children.find((c) => c.name === part);
  }
  if (!at) throw new Error(`${path} is not in the explore index`);
  return at;
}

const sorted = (n: Node, mode: string) =>
  [...n.children].sort((a, b) =>
    mode === "disk" ? b.disk - a.disk || a.name.localeCompare(b.name) : b.size - a.size,
  );

function entry(n: Node, mode: string, depth: number): ExploreEntry {
  const { name, path, kind, size, disk: disk_size, items, modified, group, note } = n;
  const children =
    depth > 1 && kind === "folder"
      ? sorted(n, mode)
          .slice(0, 64)
          .map((c) => entry(c, mode, 1))
      : [];
  return { name, path, kind, size, disk_size, items, modified, group, note, children };
}

function listFolder(args: {
  path: string;
  sizeMode: string;
  offset: number;
  limit: number;
  depth: number;
}): ExploreFolder {
  const n = find(args.path);
  if (n.kind !== "folder") throw new Error(`${args.path} is not a folder`);
  const crumbs = [];
  for (let at: Node | null = n; at; at = at.parent)
    crumbs.unshift({ name: at.name, path: at.path });
  const page = sorted(n, args.sizeMode).slice(args.offset, args.offset + args.limit);
  return {
    path: n.path,
    name: n.name,
    size: n.size,
    disk_size: n.disk,
    items: n.items,
    complete: status.complete,
    crumbs,
    total_children: n.children.length,
    offset: args.offset,
    children: page.map((c) => entry(c, args.sizeMode, args.depth)),
  };
}

function trashItem({ path }: { path: string }): ExploreTrashResult {
  if (status.from_file) throw new Error("This tree was read from a file");
  const n = find(path);
  if (!n.parent) throw new Error(`Cannot move ${path} to the trash: it is the explored folder`);
  const root = tree ?? n;
  const totals = { path, size: root.size, disk_size: root.disk };
  if (n.name === "locked.db") {
    const message = "Permission denied (os error 13)";
    const outcomes = [{ path, kind: "failed" as const, message }];
    return { ...totals, moved_to_trash: 0, moved_to_trash_disk: 0, outcomes };
  }
  n.parent.children = n.parent.children.filter((c) => c !== n);
  for (let at: Node | null = n.parent; at; at = at.parent) {
    at.size -= n.size;
    at.disk -= n.disk;
    at.items -= 1 + n.items;
  }
  return {
    ...totals,
    moved_to_trash: n.size,
    moved_to_trash_disk: n.disk,
    size: root.size,
    disk_size: root.disk,
    outcomes: [{ path, kind: "gone", message: "" }],
  };
}

/** The folders of the index built last (none while it is built), with their depth below its root. */
export function mockExploreFolders(): {
  path: string;
  depth: number;
  size: number;
  disk: number;
}[] {
  if (!tree || status.state !== "done") return [];
  const folders: { path: string; depth: number; size: number; disk: number }[] = [];
  const visit = (n: Node, depth: number) => {
    if (n.kind !== "folder" || n.note !== "") return;
    folders.push({ path: n.path, depth, size: n.size, disk: n.disk });
    for (const child of n.children) visit(child, depth + 1);
  };
  visit(tree, 0);
  return folders;
}

/** The mock's answer to an explore command, or undefined for any other command. */
export function mockExplore(name: string, args: Record<string, unknown>): unknown {
  switch (name) {
    case "start_explore":
      return startExplore(args as { rootPath: string });
    case "stop_explore":
      return stopExplore();
    case "get_explore_status":
      return status;
    case "list_explore_folder":
      return listFolder(args as Parameters<typeof listFolder>[0]);
    case "trash_explore_item":
      return trashItem(args as { path: string });
    // A scan file from a server: its tree is the made-up one, under the server's home.
    case "open_scan_file":
      if (!String(args.path).endsWith(".json")) throw new Error("line 1, column 1: not an export");
      return startExplore({ rootPath: "/srv/home/dev" }, true);
    default:
      return undefined;
  }
}
