// Every large file the scan found, with buttons to show it in the file manager or bin it.

import { useId } from "react";
import { fileIcon, formatSize, timeAgo } from "../format";
import { isLossy } from "../outcome";
import type { FileInfo } from "../records";
import { blockedBy, Card, EmptyState, enterAfter, FileRow, LossyMark, PageHeader } from "./common";
import { Button } from "./ui/Button";

export interface LargeFilesProps {
  files: FileInfo[];
  openFile: (path: string) => unknown;
  deleteOne: (path: string, size: number) => unknown;
}

const deleteHover = "hover:border-[rgba(248,113,113,0.2)] hover:bg-danger-soft hover:text-danger";

export function LargeFiles({ files, openFile, deleteOne }: LargeFilesProps) {
  const idBase = useId();
  return (
    <div data-testid="screen-large-files">
      <PageHeader title="Large Files" subtitle={`${files.length} files over 50 MB`} />
      <Card className="animate-fade-up" style={enterAfter(50)}>
        {files.length > 0 ? (
          files.map((file, index) => {
            const lossy = isLossy(file.path);
            const reasonId = `${idBase}-${index}`;
            return (
              <FileRow
                key={`${file.path}-${index}`}
                testId="large-file-row"
                glyph={fileIcon(file.ext)}
                name={file.name}
                nameTitle={file.path}
                detail={`${file.path.replace(file.name, "")} · ${timeAgo(file.modified)}`}
                size={formatSize(file.size)}
              >
                {lossy && <LossyMark id={reasonId} />}
                <Button
                  variant="action"
                  {...blockedBy(lossy, reasonId)}
                  onClick={() => void openFile(file.path)}
                >
                  Open
                </Button>
                <Button
                  variant="action"
                  className={deleteHover}
                  data-testid="large-file-delete"
                  {...blockedBy(lossy, reasonId)}
                  onClick={() => void deleteOne(file.path, file.size)}
                >
                  Delete
                </Button>
              </FileRow>
            );
          })
        ) : (
          <EmptyState glyph="✨" text="No large files found" />
        )}
      </Card>
    </div>
  );
}
