// Every large file the scan found, with buttons to show it in the file manager, bin it, or
// leave its folder out of the scans from now on.

import { useId } from "react";
import { fileIcon, formatSize, parentFolder, plural, timeAgo } from "../format";
import { isLossy } from "../outcome";
import type { FileInfo } from "../records";
import { word } from "../words";
import { blockedBy, Card, EmptyState, enterAfter, FileRow, LossyMark, PageHeader } from "./common";
import { ExcludeFolderButton } from "./ExcludeFolderButton";
import { Button } from "./ui/Button";
import { useRovingRows } from "./ui/useRovingRows";

export interface LargeFilesProps {
  files: FileInfo[];
  openFile: (path: string) => unknown;
  deleteOne: (path: string, size: number) => unknown;
  /** Leaves a folder out of every scan and cleaning from now on. */
  excludeFolder?: (path: string) => unknown;
  /** The threshold the scan used, in MB. */
  minSizeMb?: number;
}

const deleteHover = "hover:border-[rgba(248,113,113,0.2)] hover:bg-danger-soft hover:text-danger";

export function LargeFiles({
  files,
  openFile,
  deleteOne,
  excludeFolder,
  minSizeMb = 50,
}: LargeFilesProps) {
  const idBase = useId();
  const roving = useRovingRows(files.length, (index) => {
    const file = files[index];
    if (file && !isLossy(file.path)) void openFile(file.path);
  });
  return (
    <div data-testid="screen-large-files">
      <PageHeader
        title="Large Files"
        subtitle={`${plural(files.length, "file")} over ${minSizeMb} MB`}
      />
      <Card className="animate-fade-up" style={enterAfter(50)}>
        {files.length > 0 ? (
          <div role="list" aria-label="Large files, largest first" {...roving.listProps}>
            {files.map((file, index) => {
              const lossy = isLossy(file.path);
              const reasonId = `${idBase}-${index}`;
              const folder = parentFolder(file.path);
              const tabIndex = roving.controlTab(index);
              return (
                <FileRow
                  key={`${file.path}-${index}`}
                  testId="large-file-row"
                  rowProps={{
                    role: "listitem",
                    "aria-label": `${file.name}, ${formatSize(file.size)}`,
                    ...roving.rowProps(index),
                  }}
                  glyph={fileIcon(file.ext)}
                  name={file.name}
                  nameTitle={file.path}
                  detail={
                    // The age stays whole; a long folder gives way to it.
                    <span className="flex min-w-0 whitespace-pre">
                      <span className="truncate">{file.path.replace(file.name, "")}</span>
                      <span className="shrink-0"> · {timeAgo(file.modified)}</span>
                    </span>
                  }
                  size={formatSize(file.size)}
                >
                  {lossy && <LossyMark id={reasonId} />}
                  <Button
                    variant="action"
                    tabIndex={tabIndex}
                    title={word("showInFolder")}
                    {...blockedBy(lossy, reasonId)}
                    onClick={() => void openFile(file.path)}
                  >
                    Open
                  </Button>
                  <Button
                    variant="action"
                    className={deleteHover}
                    data-testid="large-file-delete"
                    tabIndex={tabIndex}
                    {...blockedBy(lossy, reasonId)}
                    onClick={() => void deleteOne(file.path, file.size)}
                  >
                    Delete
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
