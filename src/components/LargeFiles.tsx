// Every large file the scan found, largest first in the sizes the settings show, with buttons to
// show it in the file manager, move it to the trash, or leave its folder out of the scans.

import { useId, useMemo } from "react";
import {
  fileIcon,
  folderLine,
  formatSize,
  largestFirst,
  parentFolder,
  plural,
  sizeIn,
  thresholdText,
  timeAgo,
} from "../format";
import { isLossy } from "../outcome";
import type { FileInfo, SizeMode } from "../records";
import { DEFAULT_SIZE_MODE } from "../settingsState";
import { word } from "../words";
import {
  blockedBy,
  Card,
  EmptyState,
  enterAfter,
  FileRow,
  LossyMark,
  PageHeader,
  SparseBadge,
} from "./common";
import { ExcludeFolderButton } from "./ExcludeFolderButton";
import { Button } from "./ui/Button";
import { useRovingRows } from "./ui/useRovingRows";

export interface LargeFilesProps {
  files: FileInfo[];
  openFile: (path: string) => unknown;
  deleteOne: (path: string, size: number) => unknown;
  /** Leaves a folder out of every scan and cleaning from now on. */
  excludeFolder?: (path: string) => unknown;
  /** The threshold the scan used, in MiB (the backend's megabyte). */
  minSizeMb?: number;
  /** Which size each file shows and ranks by. */
  sizeMode?: SizeMode;
}

const deleteHover = "hover:border-[rgba(248,113,113,0.2)] hover:bg-danger-soft hover:text-danger";

export function LargeFiles({
  files,
  openFile,
  deleteOne,
  excludeFolder,
  minSizeMb = 50,
  sizeMode = DEFAULT_SIZE_MODE,
}: LargeFilesProps) {
  const idBase = useId();
  const shown = useMemo(() => largestFirst(files, sizeMode), [files, sizeMode]);
  const roving = useRovingRows(shown.length, (index) => {
    const file = shown[index];
    if (file && !isLossy(file.path)) void openFile(file.path);
  });
  const sizes = sizeMode === "disk" ? "sizes on disk" : "apparent sizes";
  return (
    <div data-testid="screen-large-files">
      <PageHeader
        title="Large Files"
        subtitle={`${plural(files.length, "file")} of ${thresholdText(minSizeMb)} or more · ${sizes}`}
      />
      <Card className="animate-fade-up" style={enterAfter(50)}>
        {shown.length > 0 ? (
          <div role="list" aria-label="Large files, largest first" {...roving.listProps}>
            {shown.map((file, index) => {
              const lossy = isLossy(file.path);
              const reasonId = `${idBase}-${index}`;
              const folder = parentFolder(file.path);
              const tabIndex = roving.controlTab(index);
              const size = formatSize(sizeIn(file, sizeMode));
              return (
                <FileRow
                  key={`${file.path}-${index}`}
                  testId="large-file-row"
                  rowProps={{
                    role: "listitem",
                    "aria-label": `${file.name}, ${size}`,
                    "data-path": file.path,
                    ...roving.rowProps(index),
                  }}
                  glyph={fileIcon(file.ext)}
                  name={file.name}
                  nameTitle={file.path}
                  detail={
                    // The age stays whole; a long folder gives way to it.
                    <span className="flex min-w-0 whitespace-pre">
                      <span className="truncate">{folderLine(file.path)}</span>
                      <span className="shrink-0"> · {timeAgo(file.modified)}</span>
                    </span>
                  }
                  size={size}
                >
                  <SparseBadge item={file} />
                  {lossy && <LossyMark id={reasonId} />}
                  <Button
                    variant="action"
                    data-testid="large-file-show"
                    aria-label={`${word("showInFolder")}: ${file.name}`}
                    tabIndex={tabIndex}
                    {...blockedBy(lossy, reasonId)}
                    onClick={() => void openFile(file.path)}
                  >
                    {word("showInFolder")}
                  </Button>
                  <Button
                    variant="action"
                    className={deleteHover}
                    data-testid="large-file-delete"
                    aria-label={`${word("moveToTrash")}: ${file.name}`}
                    tabIndex={tabIndex}
                    {...blockedBy(lossy, reasonId)}
                    onClick={() => void deleteOne(file.path, file.size)}
                  >
                    {word("moveToTrash")}
                  </Button>
                  {excludeFolder && (
                    <ExcludeFolderButton
                      folder={folder}
                      exclude={excludeFolder}
                      testId="large-file-exclude"
                      tabIndex={tabIndex}
                      reasonId={reasonId}
                    >
                      Exclude
                    </ExcludeFolderButton>
                  )}
                </FileRow>
              );
            })}
          </div>
        ) : (
          <EmptyState glyph="✨" text="No large files found" />
        )}
      </Card>
    </div>
  );
}
