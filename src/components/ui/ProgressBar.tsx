// A thin usage bar whose colour follows the usage level.

import { usageColor } from "../../format";
import { mergeClasses } from "../../mergeClasses";

export interface ProgressBarProps {
  percentage: number;
  className?: string;
  /** What the bar measures, for assistive technology. */
  label?: string;
}

export function ProgressBar({ percentage, className, label = "Space used" }: ProgressBarProps) {
  const width = Math.min(100, Math.max(0, percentage));
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(width)}
      aria-valuetext={`${percentage.toFixed(1)}% used`}
      className={mergeClasses("h-[5px] overflow-hidden rounded-[3px] bg-track", className)}
    >
      <div
        className="h-full rounded-[3px] transition-[width] duration-600 ease-out"
        style={{ width: `${width}%`, background: usageColor(percentage) }}
      />
    </div>
  );
}
