// The figures a screen must show, worked out independently from the backend's own answers
// (cindral-cli): the size text, the recommendation list and the Overview's derived values.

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

/** The recommendation ids, sizes and risks for a set of findings, in display order. */
export function recommendations({ tempInfo, recycleBin, oldDownloads, duplicates, largeFiles }) {
  const list = [];
  if (tempInfo && tempInfo.total_size > 0)
    list.push({ id: "temp", size: tempInfo.total_size, risk: 0 });
  if (recycleBin && recycleBin.size > 0)
    list.push({ id: "recycle", size: recycleBin.size, risk: 0 });
  if (oldDownloads?.length)
    list.push({ id: "downloads", size: sum(oldDownloads, (f) => f.size), risk: 1 });
  if (duplicates?.length)
    list.push({ id: "dups", size: sum(duplicates, (g) => g.wasted_space), risk: 1 });
  if (largeFiles?.length) list.push({ id: "large", size: sum(largeFiles, (f) => f.size), risk: 2 });
  return list
    .map((r, order) => ({ ...r, order }))
    .sort((a, b) => a.risk - b.risk || b.size - a.size || a.order - b.order);
}

export const isUnused = (app) => app.days_since_used != null && app.days_since_used >= 90;

/** Everything the Overview derives from the findings. */
export function overviewFigures(findings) {
  const recs = recommendations(findings);
  const apps = findings.installedApps ?? [];
  const unused = apps.filter(isUnused);
  const cacheTotal = sum(apps, (a) => a.cache_size ?? 0);
  return {
    recommendations: recs,
    filesScanned: sum(findings.categories, (c) => c.items),
    unusedCount: unused.length,
    unusedSize: sum(unused, (a) => a.size),
    cacheTotal,
    reclaimable: sum(recs, (r) => r.size) + cacheTotal,
  };
}
