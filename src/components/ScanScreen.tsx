// What the content area shows while the start-up scan runs: a turning ring and the stage text.

const RADIUS = 42;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export function ScanScreen({ progress, status }: { progress: number; status: string }) {
  return (
    <div data-testid="scan-screen" className="flex h-full flex-col items-center justify-center">
      <div className="relative mb-8 size-[100px]">
        <svg width="100" height="100" viewBox="0 0 100 100" className="animate-scan-spin">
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
    </div>
  );
}
