// One bar showing each category's share of a drive, with the space left over at its end.

import { categoryColor, formatSize } from "../../format";
import { mergeClasses } from "../../mergeClasses";
import type { CategoryInfo } from "../../records";

export interface StorageBarProps {
  categories: Pick<CategoryInfo, "name" | "size">[];
  totalSpace: number;
  className?: string;
}

export function StorageBar({ categories, totalSpace, className }: StorageBarProps) {
  const share = (size: number) => (totalSpace > 0 ? (size / totalSpace) * 100 : 0);
  const used = categories.reduce((total, c) => total + c.size, 0);
  const parts = categories.map((c) => `${c.name} ${formatSize(c.size)}`);
  parts.push(`the rest ${formatSize(Math.max(0, totalSpace - used))}`);
  return (
    <div
      role="img"
      aria-label={`Drive space by category: ${parts.join(", ")}`}
      className={mergeClasses("flex h-2.5 gap-[2px] overflow-hidden rounded-[5px]", className)}
    >
      {categories.map((category, index) => (
        <div
          key={`${category.name}-${index}`}
          data-testid="storage-segment"
          title={`${category.name}: ${formatSize(category.size)}`}
          className="min-w-[3px] shrink-0 rounded-[2px] opacity-85 transition-[width] duration-800"
          style={{
            width: `${Math.max(share(category.size), 0.5)}%`,
            background: categoryColor(index),
          }}
        />
      ))}
      <div className="min-w-0 flex-1 rounded-[2px] bg-[rgba(52,211,153,0.15)]" />
    </div>
  );
}
