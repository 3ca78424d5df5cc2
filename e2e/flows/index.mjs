// The flows in the order they run: later ones build on the state earlier ones leave (the file
// binned by Large Files is in the trash that Smart Clean empties).

import { a11y } from "./a11y.mjs";
import { applications } from "./applications.mjs";
import { categories } from "./categories.mjs";
import { cleanDownloads } from "./clean-downloads.mjs";
import { duplicates } from "./duplicates.mjs";
import { explore } from "./explore.mjs";
import { flood } from "./flood.mjs";
import { history } from "./history.mjs";
import { largeFiles } from "./large-files.mjs";
import { overview } from "./overview.mjs";
import { responsive, scan } from "./scan.mjs";
import { settings } from "./settings.mjs";
import { smartClean } from "./smart-clean.mjs";
import { titlebar } from "./titlebar.mjs";

export const flows = [
  scan,
  responsive,
  overview,
  categories,
  largeFiles,
  smartClean,
  cleanDownloads,
  applications,
  titlebar,
  explore,
  duplicates,
  settings,
  history,
  // It checks every screen in the state the flows above leave (Explore built, Duplicates
  // verified), and only reads.
  a11y,
  // Last: it replaces the Explore index with one of a folder of its own.
  flood,
];
