// The figures a screen must show, worked out independently from the backend's own answers
// (cindral-cli): the size text, the recommendation list and the Overview's derived values, in
// the size mode the settings hold (bytes on disk unless apparent sizes were chosen).

export function formatSize(bytes) {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return "0 B";
  if (bytes >= 1e12) return `${(bytes / 1e12).toFixed(1)} TB`;
  if (bytes >= 1e9) return `${(bytes / 1e9).toFixed(1)} GB`;
  if (bytes >= 1e6) return `${(bytes / 1e6).toFixed(1)} MB`;
  if (bytes >= 1e3) return `${(bytes / 1e3).toFixed(1)} KB`;
  return `${bytes} B`;
}

/** Bytes back from a size text; with the text's precision, so only good for tolerances. */
export function parseSize(text) {
  const m = /^([\d.]+) (B|KB|MB|GB|TB)$/.exec(text.trim());
  if (!m) return NaN;
  const unit = { B: 1, KB: 1e3, MB: 1e6, GB: 1e9, TB: 1e12 }[m[2]];
  return Number(m[1]) * unit;
}

/** "1 item", "2 items": the noun as the page writes it after a count (`n` as already shown). */
export function counted(count, shown, one, many = `${one}s`) {
  return `${shown} ${count === 1 ? one : many}`;
}

const sum = (list, value) => (list ?? []).reduce((total, item) => total + value(item), 0);

/**
 * The bytes a file counts for: on disk by default, apparent when asked, except that a sparse
 * file always counts its blocks (its apparent size was never taken from the disk).
 */
export const bytesOf = (file, mode = "disk") =>
  mode === "disk" || file.sparse ? (file.disk_size ?? file.size) : file.size;

/** The same file under any name, in any list: dev:ino, or the path when there is none. */
const keyOf = (file) => (file.file_id ? `id:${file.file_id}` : `path:${file.path}`);

/** key → bytes of `files`, each file once. */
function once(files, mode) {
  const seen = new Map();
  for (const f of files ?? []) if (!seen.has(keyOf(f))) seen.set(keyOf(f), bytesOf(f, mode));
  return seen;
}

/**
 * The recommendation ids, sizes and risks for a set of findings, in display order; `parts` maps
 * what each counts to its bytes, so that a total counts every file once.
 */
export function recommendations(findings, mode = "disk") {
  const { tempInfo, recycleBin, oldDownloads, duplicates, largeFiles } = findings;
  const list = [];
  const total = (parts) => [...parts.values()].reduce((t, b) => t + b, 0);
  const temp = tempInfo ? (mode === "disk" ? tempInfo.total_disk_size : tempInfo.total_size) : 0;
  if (tempInfo && Math.max(tempInfo.total_size, temp) > 0)
    list.push({ id: "temp", size: temp, risk: 0, parts: new Map([["temp", temp]]) });
  const bin = recycleBin ? bytesOf(recycleBin, mode) : 0;
  if (recycleBin && Math.max(recycleBin.size, bin) > 0)
    list.push({ id: "recycle", size: bin, risk: 0, parts: new Map([["trash", bin]]) });
  const downloads = once(oldDownloads, mode);
  const large = once(largeFiles, mode);
  if (oldDownloads?.length)
    list.push({ id: "downloads", size: total(downloads), risk: 1, parts: downloads });
  if (duplicates?.length) {
    // Each group keeps one copy, one no other finding counts where there is one.
    const parts = new Map();
    duplicates.forEach((group, i) => {
      const copies = [...once(group.files, mode)];
      if (copies.length === 0) return parts.set(`group:${i}`, group.wasted_space);
      const kept = copies.find(([k]) => !downloads.has(k) && !large.has(k)) ?? copies[0];
      for (const [k, b] of copies) if (k !== kept[0]) parts.set(k, b);
    });
    list.push({ id: "dups", size: total(parts), risk: 1, parts });
  }
  if (largeFiles?.length) list.push({ id: "large", size: total(large), risk: 2, parts: large });
  return list
    .map((r, order) => ({ ...r, order }))
    .sort((a, b) => a.risk - b.risk || b.size - a.size || a.order - b.order);
}

/** What recommendations reclaim together: every file once. */
export function reclaimable(recs) {
  const all = new Map();
  for (const r of recs) for (const [k, b] of r.parts) all.set(k, b);
  return [...all.values()].reduce((t, b) => t + b, 0);
}

export const isUnused = (app) => app.days_since_used != null && app.days_since_used >= 90;

/** Everything the Overview derives from the findings, in the size mode of the settings. */
export function overviewFigures(findings, mode = "disk") {
  const recs = recommendations(findings, mode);
  const apps = findings.installedApps ?? [];
  const unused = apps.filter(isUnused);
  const cacheTotal = sum(apps, (a) => a.cache_size ?? 0);
  return {
    recommendations: recs,
    filesScanned: sum(findings.categories, (c) => c.items),
    unusedCount: unused.length,
    unusedSize: sum(unused, (a) => a.size),
    cacheTotal,
    reclaimable: reclaimable(recs) + cacheTotal,
    tempBytes: findings.tempInfo
      ? mode === "disk"
        ? findings.tempInfo.total_disk_size
        : findings.tempInfo.total_size
      : 0,
    binBytes: findings.recycleBin ? bytesOf(findings.recycleBin, mode) : 0,
  };
}
