// The large ring on the Overview: the arc starts at the top and runs clockwise.

import { usageColor } from "../../format";

export interface GaugeProps {
  percentage: number;
  label: string;
}

const RADIUS = 85;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export function Gauge({ percentage, label }: GaugeProps) {
  const shown = Math.min(100, Math.max(0, percentage));
  return (
    <div
      role="progressbar"
      aria-label={`Drive space ${label.toLowerCase()}`}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(shown)}
      aria-valuetext={`${percentage.toFixed(1)}% ${label.toLowerCase()}`}
      className="relative size-[190px]"
    >
      <svg aria-hidden="true" width="190" height="190" viewBox="0 0 190 190" className="-rotate-90">
        <circle
          cx="95"
          cy="95"
          r={RADIUS}
          fill="none"
          strokeWidth="6"
          stroke="var(--color-track)"
        />
        <circle
          data-testid="gauge-arc"
          cx="95"
          cy="95"
          r={RADIUS}
          fill="none"
          strokeWidth="6"
          stroke={usageColor(percentage)}
          strokeLinecap="round"
          strokeDasharray={CIRCUMFERENCE}
          strokeDashoffset={CIRCUMFERENCE * (1 - shown / 100)}
          className="transition-[stroke-dashoffset] duration-[1.2s] ease-out"
        />
      </svg>
      <div className="absolute inset-0 flex flex-col items-center justify-center">
        <span className="font-mono text-[34px] font-bold tracking-[-2px]">
          {percentage.toFixed(1)}%
        </span>
        <span className="text-[10px] tracking-[2px] text-text-muted uppercase">{label}</span>
      </div>
    </div>
  );
}
