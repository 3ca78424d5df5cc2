// What the content area shows while a scan runs: a turning ring, the stage text, the stages
// that failed so far with the backend's reasons, and Stop.

import type { StageFailure } from "../appState";
import { Button } from "./ui/Button";

const RADIUS = 42;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export interface ScanScreenProps {
  progress: number;
  status: string;
  failures: StageFailure[];
  /** Stop was pressed: the scan ends after the stage under way. */
  stopping: boolean;
  stop: () => void;
}

export function ScanScreen({ progress, status, failures, stopping, stop }: ScanScreenProps) {
  return (
    <div data-testid="scan-screen" className="flex h-full flex-col items-center justify-center">
      <div
        role="progressbar"
        aria-label="Scan progress"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(progress)}
        aria-valuetext={`${Math.round(progress)}%: ${status}`}
        className="relative mb-8 size-[100px]"
      >
        <svg
          aria-hidden="true"
          width="100"
          height="100"
          viewBox="0 0 100 100"
          className="animate-scan-spin"
        >
          <circle
            cx="50"
            cy="50"
            r={RADIUS}
            fill="none"
            strokeWidth="3"
            stroke="rgba(255,255,255,.05)"
          />
          <circle
            cx="50"
            cy="50"
            r={RADIUS}
            fill="none"
            strokeWidth="3"
            stroke="var(--color-accent)"
            strokeLinecap="round"
            strokeDasharray={CIRCUMFERENCE}
            strokeDashoffset={CIRCUMFERENCE * (1 - progress / 100)}
            className="transition-[stroke-dashoffset] duration-300 ease-out"
          />
        </svg>
        <div
          data-testid="scan-percent"
          className="absolute inset-0 flex items-center justify-center font-mono text-lg font-semibold"
        >
          {Math.round(progress)}%
        </div>
      </div>
      <h2 className="mb-2 text-lg font-semibold">Scanning Your Storage</h2>
      <p data-testid="scan-status" className="text-[13px] text-text-muted">
        {status}
      </p>
      {failures.length > 0 && (
        <ul
          data-testid="scan-failures"
          aria-label="Stages that failed"
          className="mt-4 max-w-[520px] space-y-1 text-center text-xs [overflow-wrap:anywhere] text-warning"
        >
          {failures.map((failure) => (
            <li key={failure.stage} data-testid="scan-failure">
              {failure.stage}: {failure.reason}
            </li>
          ))}
        </ul>
      )}
      <Button
        variant="ghost"
        data-testid="scan-stop"
        className="mt-6 px-4 py-1.5 text-xs disabled:cursor-default disabled:opacity-60"
        disabled={stopping}
        title="End the scan after this stage and show what was found"
        onClick={stop}
      >
        {stopping ? "Stopping after this stage…" : "Stop"}
      </Button>
    </div>
  );
}
