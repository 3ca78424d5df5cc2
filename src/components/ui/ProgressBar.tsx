// A thin usage bar whose colour follows the usage level.

import { usageColor } from "../../format";
import { mergeClasses } from "../../mergeClasses";

export interface ProgressBarProps {
  percentage: number;
  className?: string;
}

export function ProgressBar({ percentage, className }: ProgressBarProps) {
  const width = Math.min(100, Math.max(0, percentage));
  return (
    <div className={mergeClasses("h-[5px] overflow-hidden rounded-[3px] bg-card", className)}>
      <div
        className="h-full rounded-[3px] transition-[width] duration-600 ease-out"
        style={{ width: `${width}%`, background: usageColor(percentage) }}
      />
    </div>
  );
}
