// The window's own title bar: drag area, product mark, Rescan, and the three window buttons.

import { closeWindow, minimizeWindow, startWindowDrag, toggleMaximizeWindow } from "../bridge";
import { mergeClasses } from "../mergeClasses";

const windowButtons = [
  { glyph: "─", label: "Minimize", action: minimizeWindow, hover: "hover:bg-surface-hover" },
  { glyph: "□", label: "Maximize", action: toggleMaximizeWindow, hover: "hover:bg-surface-hover" },
  { glyph: "✕", label: "Close", action: closeWindow, hover: "hover:bg-danger hover:text-white" },
];

export interface TitlebarProps {
  /** A scan runs: Rescan waits for it to end (Stop is on the scan screen). */
  scanning: boolean;
  rescan: () => void;
}

export function Titlebar({ scanning, rescan }: TitlebarProps) {
  return (
    <header className="relative z-50 flex h-10 shrink-0 items-center justify-between border-b border-border bg-bg px-3.5 select-none">
      <div
        data-testid="titlebar-drag"
        className="absolute inset-0"
        onMouseDown={(event) => {
          if (event.button === 0) startWindowDrag();
        }}
      />
      <div className="pointer-events-none relative flex items-center gap-[9px]">
        <div className="flex size-5 items-center justify-center rounded-md bg-linear-to-br from-accent to-purple text-[11px] font-extrabold text-white">
          ◆
        </div>
        <span className="text-xs font-semibold text-text-muted">Cindral</span>
      </div>
      <div className="relative flex items-center">
        <button
          type="button"
          data-testid="titlebar-rescan"
          disabled={scanning}
          aria-keyshortcuts="F5 Control+R"
          title="Scan again (F5 or Ctrl+R)"
          onClick={rescan}
          className="mr-2 flex h-7 cursor-pointer items-center gap-1.5 rounded-md border border-border bg-transparent px-2.5 font-sans text-xs text-text-muted transition-colors duration-[120ms] hover:bg-surface-hover hover:text-text-main focus-visible:outline-2 focus-visible:outline-accent disabled:cursor-default disabled:opacity-50 disabled:hover:bg-transparent"
        >
          <span aria-hidden="true" className={scanning ? "inline-block animate-spin" : undefined}>
            ⟳
          </span>
          {scanning ? "Scanning…" : "Rescan"}
        </button>
        {windowButtons.map(({ glyph, label, action, hover }) => (
          <button
            key={label}
            type="button"
            aria-label={label}
            data-testid={`window-${label.toLowerCase()}`}
            onClick={action}
            className={mergeClasses(
              "flex size-10 cursor-pointer items-center justify-center border-0 bg-transparent text-[15px] text-text-dim transition-colors duration-[120ms] hover:text-text-main",
              hover,
            )}
          >
            {glyph}
          </button>
        ))}
      </div>
    </header>
  );
}
