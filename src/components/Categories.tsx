// The usage categories of the scan, one card each, with their share of the drive's used space,
// in the sizes the settings show (on disk unless apparent sizes were asked for).

import { useId } from "react";
import { categoryColor, formatSize, plural, sizeIn } from "../format";
import { isLossy, LOSSY_NAME_REASON } from "../outcome";
import type { CategoryInfo, DriveInfo, SizeMode } from "../records";
import { DEFAULT_SIZE_MODE } from "../settingsState";
import { word } from "../words";
import { Card, enterAfter, LossyMark, PageHeader } from "./common";
import { Badge } from "./ui/Badge";
import { Tooltip } from "./ui/Tooltip";

export interface CategoriesProps {
  categories: CategoryInfo[];
  drive: DriveInfo | null;
  openFile: (path: string) => unknown;
  /** Opens the Explore screen at a folder. */
  exploreFolder?: (path: string) => unknown;
  sizeMode?: SizeMode;
}

const PARTIAL =
  "Measuring these folders ran out of time: the figures cover what was read before it stopped.";

export function Categories(props: CategoriesProps) {
  const { categories, drive, openFile, exploreFolder, sizeMode = DEFAULT_SIZE_MODE } = props;
  const idBase = useId();
  if (!drive) return null;
  const sizeOf = (category: CategoryInfo) => sizeIn(category, sizeMode);
  const largest = Math.max(1, ...categories.map(sizeOf));
  const share = (size: number) => (drive.used > 0 ? ((size / drive.used) * 100).toFixed(1) : "0");

  return (
    <div data-testid="screen-categories">
      <PageHeader title="Category Breakdown" subtitle={`Detailed scan of ${drive.letter} drive`} />
      <div className="grid animate-fade-up grid-cols-2 gap-4" style={enterAfter(50)}>
        {categories.map((category, index) => {
          const size = sizeOf(category);
          return (
            <Card key={`${category.name}-${index}`} testId="category-card">
              <div className="mb-4 flex items-start justify-between">
                <div className="flex items-center gap-2.5">
                  <span className="text-[28px]">{category.icon}</span>
                  <div>
                    <div className="flex items-center gap-2 text-[15px] font-semibold">
                      <span>{category.name}</span>
                      {category.complete === false && (
                        <Tooltip content={PARTIAL}>
                          <Badge variant="tag-warning" data-testid="category-partial">
                            partial
                          </Badge>
                        </Tooltip>
                      )}
                    </div>
                    <div className="text-[11px] text-text-dim">
                      {plural(category.items, "item")}
                    </div>
                  </div>
                </div>
                <div className="text-right">
                  <div data-testid="category-size" className="font-mono text-xl font-bold">
                    {formatSize(size)}
                  </div>
                  <div data-testid="category-share" className="text-[11px] text-text-dim">
                    {share(size)}%
                  </div>
                </div>
              </div>
              <div
                role="progressbar"
                aria-label={`${category.name}, against the largest category`}
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={Math.round((size / largest) * 100)}
                aria-valuetext={`${formatSize(size)}, ${share(size)}% of the used space`}
                className="mb-2.5 h-1.5 overflow-hidden rounded-[3px] bg-track"
              >
                <div
                  data-testid="category-bar"
                  className="h-full rounded-[3px] transition-[width] duration-600 ease-out"
                  style={{
                    width: `${(size / largest) * 100}%`,
                    background: categoryColor(index),
                  }}
                />
              </div>
              <div className="font-mono text-[11px] text-text-dim">
                {category.paths.map((path, pathIndex) =>
                  isLossy(path) ? (
                    <div
                      key={`${path}-${pathIndex}`}
                      data-testid="category-path"
                      aria-disabled="true"
                      aria-describedby={`${idBase}-${index}-${pathIndex}`}
                      title={LOSSY_NAME_REASON}
                      className="flex cursor-not-allowed items-center gap-2 py-[2px] break-all"
                    >
                      {path}
                      <LossyMark id={`${idBase}-${index}-${pathIndex}`} />
                    </div>
                  ) : (
                    <div key={`${path}-${pathIndex}`} className="flex items-start gap-2">
                      <Tooltip content={word("showInFolder")}>
                        <button
                          type="button"
                          data-testid="category-path"
                          aria-label={`${word("showInFolder")}: ${path}`}
                          className="flex-1 cursor-pointer rounded-md border-0 bg-transparent p-0 py-[2px] text-left font-mono text-[11px] break-all text-text-dim transition-colors hover:text-text-main"
                          onClick={() => void openFile(path)}
                        >
                          {path}
                        </button>
                      </Tooltip>
                      {exploreFolder && (
                        <button
                          type="button"
                          data-testid="category-explore"
                          title={`Explore ${path}`}
                          aria-label={`Explore ${path}`}
                          onClick={() => void exploreFolder(path)}
                          className="shrink-0 cursor-pointer rounded-md border-0 bg-transparent px-1.5 py-[2px] font-sans text-[11px] text-accent hover:bg-accent-soft"
                        >
                          Explore →
                        </button>
                      )}
                    </div>
                  ),
                )}
              </div>
            </Card>
          );
        })}
      </div>
    </div>
  );
}
