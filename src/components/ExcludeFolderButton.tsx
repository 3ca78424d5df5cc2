// "Exclude this folder" on a row: the folder leaves every later scan and cleaning. A folder whose
// name could not be read exactly is never sent back, so the button is blocked with the row's
// reason; the click stays with the button, so a row that opens on click does not also open.

import type { ReactNode } from "react";
import { isLossy } from "../outcome";
import { blockedBy } from "./common";
import { Button } from "./ui/Button";
import { Tooltip } from "./ui/Tooltip";

export function ExcludeFolderButton(props: {
  folder: string;
  exclude: (path: string) => unknown;
  testId: string;
  tabIndex: number;
  reasonId: string;
  children: ReactNode;
}) {
  const { folder, exclude } = props;
  return (
    <Tooltip content={`Leave ${folder} out of every scan and cleaning`}>
      <Button
        variant="action"
        data-testid={props.testId}
        tabIndex={props.tabIndex}
        aria-label={`Exclude this folder: ${folder}`}
        {...blockedBy(isLossy(folder), props.reasonId)}
        onClick={(event) => {
          event.stopPropagation();
          void exclude(folder);
        }}
      >
        {props.children}
      </Button>
    </Tooltip>
  );
}
