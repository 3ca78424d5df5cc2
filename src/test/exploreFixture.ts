// A small explore index for tests: a folder tree written as an object, answering the listing and
// removal commands the way the backend does (largest first by the mode asked, pages, depth 2,
// crumbs, totals that drop on every ancestor after a removal).

import type {
  ExploreEntry,
  ExploreFolder,
  ExploreGroup,
  ExploreStatus,
  ExploreTrashResult,
  PathOutcome,
  SizeMode,
} from "../records";

/**
 * A file is its size (or [apparent, disk]); a folder is an object of its children; a string is a
 * folder that was not entered, with that note.
 */
export type Spec = number | [number, number] | string | { [name: string]: Spec };

interface Node {
  name: string;
  path: string;
  kind: ExploreEntry["kind"];
  size: number;
  disk: number;
  note: string;
  group: ExploreGroup;
  parent: Node | null;
  children: Node[];
}

function build(name: string, path: string, spec: Spec, parent: Node | null): Node {
  const node: Node = {
    name,
    path,
    kind: "folder",
    size: 0,
    disk: 0,
    note: "",
    group: "other",
    parent,
    children: [],
  };
  if (typeof spec === "number" || Array.isArray(spec)) {
    const [size, disk] = typeof spec === "number" ? [spec, spec] : spec;
    return { ...node, kind: "file", size, disk, group: name.endsWith(".mp4") ? "media" : "other" };
  }
  if (typeof spec === "string") return { ...node, note: spec };
  for (const [childName, childSpec] of Object.entries(spec)) {
    const child = build(childName, `${path}/${childName}`, childSpec, node);
    node.children.push(child);
    node.size += child.size;
    node.disk += child.disk;
  }
  return node;
}

const items = (n: Node): number => n.children.reduce((t, c) => t + 1 + items(c), 0);
const sizeOf = (n: Node, mode: SizeMode) => (mode === "disk" ? n.disk : n.size);

export const status = (state: ExploreStatus["state"], root: string, bytes = 0): ExploreStatus => ({
  state,
  root,
  entries: 10,
  bytes,
  disk_bytes: bytes,
  folders_queued: state === "running" ? 3 : 0,
  elapsed_ms: 1500,
  complete: state === "done",
  error: "",
});

export function exploreIndex(root: string, spec: Spec) {
  const top = build(root, root, spec, null);
  const failing = new Map<string, string>();
  const fates = new Map<string, PathOutcome>();
  let complete = true;

  function find(path: string): Node {
    let at: Node | undefined = top;
    const rest = path === root ? [] : path.slice(root.length + 1).split("/");
    for (const part of rest) at = at?.children.find((c) => c.name === part);
    if (!at) throw new Error(`${path} is not in the explore index`);
    return at;
  }

  function entry(n: Node, mode: SizeMode, depth: number): ExploreEntry {
    const children =
      depth > 1 && n.kind === "folder"
        ? sorted(n, mode)
            .slice(0, 64)
            .map((c) => entry(c, mode, 1))
        : [];
    return {
      name: n.name,
      path: n.path,
      kind: n.kind,
      size: n.size,
      disk_size: n.disk,
      items: items(n),
      modified: "2026-01-01T00:00:00",
      group: n.group,
      note: n.note,
      children,
    };
  }

  const sorted = (n: Node, mode: SizeMode) =>
    [...n.children].sort(
      (a, b) => sizeOf(b, mode) - sizeOf(a, mode) || a.name.localeCompare(b.name),
    );

  function list(args: {
    path: string;
    sizeMode: SizeMode;
    offset: number;
    limit: number;
    depth: 1 | 2;
  }): ExploreFolder {
    const n = find(args.path);
    const crumbs = [];
    for (let at: Node | null = n; at; at = at.parent)
      crumbs.unshift({ name: at.name, path: at.path });
    return {
      path: n.path,
      name: n.name,
      size: n.size,
      disk_size: n.disk,
      items: items(n),
      complete,
      crumbs,
      total_children: n.children.length,
      offset: args.offset,
      children: sorted(n, args.sizeMode)
        .slice(args.offset, args.offset + args.limit)
        .map((c) => entry(c, args.sizeMode, args.depth)),
    };
  }

  function trash({ path }: { path: string }): ExploreTrashResult | Error {
    const why = failing.get(path);
    if (why !== undefined) return new Error(why);
    const n = find(path);
    if (!n.parent) return new Error(`${path}: the root is not moved`);
    const outcome: PathOutcome = fates.get(path) ?? { path, kind: "gone", message: "" };
    const stays = outcome.kind === "failed" || outcome.kind === "refused";
    if (!stays) {
      n.parent.children = n.parent.children.filter((c) => c !== n);
      for (let at: Node | null = n.parent; at; at = at.parent) {
        at.size -= n.size;
        at.disk -= n.disk;
      }
    }
    const went = outcome.kind === "gone";
    return {
      path,
      moved_to_trash: went ? n.size : 0,
      moved_to_trash_disk: went ? n.disk : 0,
      size: top.size,
      disk_size: top.disk,
      outcomes: [outcome],
    };
  }

  return {
    root,
    /** The answers for the listing and removal commands, for a fake backend's table. */
    answers: {
      list_explore_folder: list,
      trash_explore_item: trash,
    },
    /** The removal of `path` is refused with `error`. */
    failOn(path: string, error: string) {
      failing.set(path, error);
    },
    /** The removal of `path` answers this outcome; one that is not there leaves the index. */
    answerOn(path: string, kind: PathOutcome["kind"], message: string) {
      fates.set(path, { path, kind, message });
    },
    setComplete(value: boolean) {
      complete = value;
    },
    size: (path: string) => find(path).size,
    /** The build's end for this tree. */
    done: () => status("done", root, top.size),
  };
}
