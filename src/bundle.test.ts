// @vitest-environment node
// The production bundle the window ships holds none of the development mock: the page is built
// here as `npm run build` builds it, and its script is searched for texts only the mock has.

import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { build } from "vite";

// Each mock module by a text of its canned machine that no other page source holds.
const MARKERS: Record<string, string> = {
  "./mock/backend.ts": "DEV-PC",
  "./mock/cleaning.ts": "crash-2026-10-02.dmp",
  "./mock/duplicates.ts": "IMG_0412",
  "./mock/explore.ts": "Nils Frahm",
  "./mock/history.ts": "server-home.json",
};

const mocks = import.meta.glob<string>("./mock/*.ts", {
  query: "?raw",
  import: "default",
  eager: true,
});
const shipped = import.meta.glob<string>(
  ["./**/*.{ts,tsx}", "!./mock/**", "!./test/**", "!./**/*.test.{ts,tsx}"],
  { query: "?raw", import: "default", eager: true },
);

// Vitest runs with NODE_ENV=test, which Vite would take for a development build.
declare const process: { env: Record<string, string | undefined> };

/** The text of every file a production build writes (scripts, stylesheet, page). */
async function productionBuild(): Promise<string[]> {
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    const result = await build({ logLevel: "silent", build: { write: false } });
    const outputs: unknown[] = Array.isArray(result) ? result : [result];
    return outputs.flatMap((o) =>
      ((o as { output?: { code?: string; source?: unknown }[] }).output ?? []).map(
        (file) => file.code ?? (typeof file.source === "string" ? file.source : ""),
      ),
    );
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
}

describe("the production bundle", () => {
  let files: string[] = [];
  // A whole build: on a machine busy with compilers it may take longer than a hook's default.
  beforeAll(async () => {
    files = await productionBuild();
  }, 120_000);
  afterAll(() => {
    files = [];
  });

  test("every mock module is named, by a text only it holds", () => {
    expect(Object.keys(mocks).sort()).toEqual(Object.keys(MARKERS).sort());
    for (const [path, marker] of Object.entries(MARKERS)) {
      expect(mocks[path], path).toContain(marker);
      const holders = Object.keys(shipped).filter((p) => shipped[p]?.includes(marker));
      expect(holders, marker).toEqual([]);
    }
  });

  test("is the page: it talks to the window host, and says so when there is none", () => {
    const script = files.join("\n");
    expect(script).toContain("__cindral");
    expect(script).toContain("Cindral host not available; cannot run");
  });

  test.each(Object.entries(MARKERS))("holds nothing of %s", (_path, marker) => {
    expect(files.length).toBeGreaterThan(0);
    expect(
      files.some((file) => file.includes(marker)),
      `the bundle holds "${marker}"`,
    ).toBe(false);
  });
});
