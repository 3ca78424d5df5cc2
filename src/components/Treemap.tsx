// The Explore screen's treemap: one canvas, drawn once per layout (the layout is made once per
// folder, size mode and size), a hover tooltip found by hit-testing, and a click that drills in.
// The geometry lives in ../treemap.ts; this file only draws and listens.

import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent,
  type ReactNode,
} from "react";
import { formatSize } from "../format";
import type { ExploreEntry, ExploreFolder, ExploreGroup, SizeMode } from "../records";
import {
  drillTarget,
  GROUP_COLORS,
  GROUP_LABELS,
  hitTest,
  layoutTreemap,
  type TreemapRect,
} from "../treemap";

/** A block's colour in place of its content's: a theme colour and how strongly it is laid on. */
export interface Tint {
  /** A CSS variable of src/index.css, e.g. "--color-danger". */
  color: string;
  /** 0 (faint) to 1 (full). */
  strength: number;
}

/** Colours the blocks by something other than their content (the Changes view: by growth). */
export interface TreemapPaint {
  tint: (entry: ExploreEntry) => Tint | null;
  /** The tooltip's line under the size, e.g. the change. */
  detail: (entry: ExploreEntry) => string;
  legend: ReactNode;
}

export interface TreemapProps {
  map: ExploreFolder | null;
  sizeMode: SizeMode;
  open: (path: string) => unknown;
  paint?: TreemapPaint | undefined;
  testId?: string;
}

/** Top-level rectangles published for the end-to-end flow (and tests); never read by the page. */
const PUBLISHED_RECTS = 60;

function useBoxSize() {
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ w: 0, h: 0 });
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const measure = () => {
      const w = Math.floor(element.clientWidth);
      const h = Math.floor(element.clientHeight);
      setSize((s) => (s.w === w && s.h === h ? s : { w, h }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => {
      observer.disconnect();
    };
  }, []);
  return { box, size };
}

function themeColors(element: Element) {
  const style = getComputedStyle(element);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  const groups = Object.fromEntries(
    Object.entries(GROUP_COLORS).map(([group, name]) => [group, read(name, "#8585a0")]),
  ) as Record<ExploreGroup, string>;
  return {
    groups,
    background: read("--color-surface", "#101018"),
    text: read("--color-text-main", "#ededf4"),
    dim: read("--color-text-dim", "#4e4e68"),
    font: read("--font-sans", "sans-serif"),
    read,
  };
}

function draw(
  canvas: HTMLCanvasElement,
  rects: readonly TreemapRect[],
  w: number,
  h: number,
  tint: TreemapPaint["tint"] | undefined,
) {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(w * ratio);
  canvas.height = Math.round(h * ratio);
  const context = canvas.getContext("2d");
  if (!context) return;
  const colors = themeColors(canvas);
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.fillStyle = colors.background;
  context.fillRect(0, 0, w, h);
  for (const r of rects) {
    if (r.w < 0.5 || r.h < 0.5) continue;
    const holder = r.depth === 1 && r.entry !== null && r.entry.children.length > 0;
    const tinted = r.entry && tint ? tint(r.entry) : null;
    context.globalAlpha = r.entry === null ? 0.3 : holder ? 0.22 : r.depth === 1 ? 0.85 : 0.7;
    context.fillStyle = r.entry === null ? colors.dim : colors.groups[r.group];
    if (tinted) {
      context.globalAlpha = 0.3 + 0.6 * Math.min(1, Math.max(0, tinted.strength));
      context.fillStyle = colors.read(tinted.color, colors.dim);
    } else if (tint && r.entry) {
      context.globalAlpha = 0.3;
      context.fillStyle = colors.dim;
    }
    // Inset, so that the background shows between neighbours as their border.
    const inset = r.depth === 1 ? 1 : 0.5;
    context.fillRect(r.x + inset, r.y + inset, r.w - 2 * inset, r.h - 2 * inset);
  }
  context.globalAlpha = 1;
  context.font = `600 11px ${colors.font}`;
  context.textBaseline = "top";
  for (const r of rects) {
    if (r.depth !== 1 || r.w < 56 || r.h < 20) continue;
    context.save();
    context.beginPath();
    context.rect(r.x + 2, r.y + 2, r.w - 4, r.h - 4);
    context.clip();
    context.fillStyle = colors.text;
    context.shadowColor = "rgba(0,0,0,0.8)";
    context.shadowBlur = 3;
    context.fillText(r.label, r.x + 6, r.y + 5);
    if (r.h >= 36) context.fillText(formatSize(r.size), r.x + 6, r.y + 19);
    context.restore();
  }
}

function summary(map: ExploreFolder | null, rects: readonly TreemapRect[]): string {
  if (!map) return "Treemap: nothing to show yet";
  const largest = rects
    .filter((r) => r.depth === 1 && r.entry !== null)
    .slice(0, 3)
    .map((r) => `${r.label} ${formatSize(r.size)}`);
  const listed = largest.length > 0 ? `; largest: ${largest.join(", ")}` : "";
  return `Treemap of ${map.name}${listed}. The list beside it holds every item.`;
}

export function Treemap({ map, sizeMode, open, paint, testId }: TreemapProps) {
  const { box, size } = useBoxSize();
  const canvas = useRef<HTMLCanvasElement>(null);
  const [pointed, setHover] = useState<{
    rect: TreemapRect;
    x: number;
    y: number;
    of: readonly TreemapRect[];
  } | null>(null);
  const rects = useMemo(
    () => (map ? layoutTreemap(map, sizeMode, size.w, size.h) : []),
    [map, sizeMode, size.w, size.h],
  );
  const published = useMemo(
    () =>
      JSON.stringify(
        rects
          .filter((r) => r.depth === 1 && r.entry !== null)
          .slice(0, PUBLISHED_RECTS)
          .map((r) => ({ path: r.entry?.path, x: r.x, y: r.y, w: r.w, h: r.h })),
      ),
    [rects],
  );

  const label = useMemo(() => summary(map, rects), [map, rects]);

  const tint = paint?.tint;
  useEffect(() => {
    if (canvas.current && size.w > 0 && size.h > 0)
      draw(canvas.current, rects, size.w, size.h, tint);
  }, [rects, size.w, size.h, tint]);
  // A hover belongs to the layout it was found in; a new layout starts without one.
  const hover = pointed?.of === rects ? pointed : null;

  const pointAt = (event: MouseEvent<HTMLCanvasElement>) => {
    const bounds = event.currentTarget.getBoundingClientRect();
    const x = event.clientX - bounds.left;
    const y = event.clientY - bounds.top;
    return { x, y, rect: hitTest(rects, x, y) };
  };
  const target = hover ? drillTarget(hover.rect) : null;

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div ref={box} className="relative min-h-0 flex-1 overflow-hidden rounded-lg">
        <canvas
          ref={canvas}
          role="img"
          aria-label={label}
          data-testid={testId ?? "explore-treemap"}
          data-rects={published}
          style={{ width: size.w, height: size.h, cursor: target ? "pointer" : "default" }}
          className="absolute inset-0 block"
          onMouseMove={(event) => {
            const { x, y, rect } = pointAt(event);
            setHover(rect ? { rect, x, y, of: rects } : null);
          }}
          onMouseLeave={() => {
            setHover(null);
          }}
          onClick={(event) => {
            const { rect } = pointAt(event);
            const path = rect ? drillTarget(rect) : null;
            if (!path) return;
            // The view is about to change under a still pointer: its tooltip goes now.
            setHover(null);
            void open(path);
          }}
        />
        {hover && (
          <Hover
            {...hover}
            block={rects.find((r) => r.depth === 1 && r.entry === hover.rect.top)}
            width={size.w}
            detail={hover.rect.entry && paint ? paint.detail(hover.rect.entry) : null}
          />
        )}
      </div>
      {paint ? paint.legend : <Legend />}
    </div>
  );
}

function Hover(props: {
  rect: TreemapRect;
  block: TreemapRect | undefined;
  x: number;
  y: number;
  width: number;
  detail: string | null;
}) {
  const { rect, block, x, y, width } = props;
  const path = rect.entry?.path ?? `${rect.parentPath} — ${rect.label}`;
  return (
    <>
      {block && (
        // The block a click opens.
        <div
          aria-hidden="true"
          className="pointer-events-none absolute border border-text-main"
          style={{ left: block.x, top: block.y, width: block.w, height: block.h }}
        />
      )}
      <div
        data-testid="explore-tooltip"
        className="pointer-events-none absolute z-10 max-w-[320px] rounded-lg border border-border-active bg-card px-2.5 py-1.5 text-[11px] [overflow-wrap:anywhere] shadow-[0_8px_24px_rgba(0,0,0,0.45)]"
        style={{ left: Math.min(x + 14, Math.max(0, width - 320)), top: y + 14 }}
      >
        <div className="text-text-main">{path}</div>
        <div className="font-mono font-bold">{formatSize(rect.size)}</div>
        {props.detail && <div data-testid="treemap-detail">{props.detail}</div>}
      </div>
    </>
  );
}

function Legend() {
  return (
    <div
      aria-hidden="true"
      className="mt-2.5 flex flex-wrap gap-x-3.5 gap-y-1 text-[11px] text-text-muted"
    >
      {(Object.keys(GROUP_LABELS) as ExploreGroup[]).map((group) => (
        <span key={group} className="flex items-center gap-1.5">
          <span
            className="size-2 rounded-[3px]"
            style={{ background: `var(${GROUP_COLORS[group]})` }}
          />
          {GROUP_LABELS[group]}
        </span>
      ))}
    </div>
  );
}
