// The screen shown and the recommendations picked on it: the selection a Smart Clean run takes,
// kept to what the findings still hold.

import type { AppData, Core, View } from "./appState";
import { buildRecommendations, sizeModeOf, type RecommendationId } from "./recommendations";
import type { DriveInfo } from "./records";

/** The findings of `data` as the recommendations read them, in the size mode the user chose. */
export const findingsOf = (data: AppData) => ({ ...data, sizeMode: sizeModeOf(data.settings) });

/** The screen and the recommendations picked on it. */
export function createSelection({ state, update }: Core) {
  /** After findings change, a selection is kept only for recommendations still there. */
  const keepLive = () => {
    update((s) => {
      const live = new Set(buildRecommendations(findingsOf(s)).map((r) => r.id));
      const selected = new Set([...s.selected].filter((id) => live.has(id)));
      const expanded = s.expanded !== null && live.has(s.expanded) ? s.expanded : null;
      return selected.size === s.selected.size && expanded === s.expanded
        ? {}
        : { selected, expanded };
    });
  };
  return {
    keepLive,
    setView: (view: View) => {
      update({ view, expanded: null });
    },
    setSelectedDrive: (selectedDrive: DriveInfo) => {
      update({ selectedDrive });
    },
    setExpanded: (expanded: RecommendationId | null) => {
      update({ expanded });
    },
    toggleExpand: (id: RecommendationId) => {
      update((s) => ({ expanded: s.expanded === id ? null : id }));
    },
    toggleSelect: (id: RecommendationId) => {
      update((s) => {
        const selected = new Set(s.selected);
        if (!selected.delete(id)) selected.add(id);
        return { selected };
      });
    },
    selectSafe: () => {
      const safe = buildRecommendations(findingsOf(state())).filter((r) => r.risk === "safe");
      if (safe.length === 0) return;
      update((s) => ({ selected: new Set([...s.selected, ...safe.map((r) => r.id)]) }));
    },
  };
}
