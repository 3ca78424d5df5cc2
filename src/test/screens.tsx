// Screens as the tests render them: every prop a test does not care about is a neutral value or
// a spy, so a test names only what it checks.

import { vi } from "vitest";
import { Explore } from "../components/Explore";
import type { RecommendationsProps } from "../components/Recommendations";
import type { ExploreState } from "../exploreState";
import { HOME } from "./exploreStore";

export function recommendationsProps(
  change: Partial<RecommendationsProps> = {},
): RecommendationsProps {
  return {
    tempInfo: null,
    recycleBin: null,
    oldDownloads: [],
    duplicates: [],
    largeFiles: [],
    selected: new Set(),
    expanded: null,
    toggleSelect: vi.fn(),
    toggleExpand: vi.fn(),
    selectSafe: vi.fn(),
    executeClean: vi.fn(),
    openFile: vi.fn(),
    ...change,
  };
}

/** The Explore screen over a built index of the home folder, with no drives and no chooser. */
export function exploreScreen(explore: ExploreState) {
  return (
    <Explore
      explore={explore}
      home={HOME}
      drives={[]}
      canChooseFolder={false}
      openFile={vi.fn()}
      excludeFolder={vi.fn()}
    />
  );
}
