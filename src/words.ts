// The words that differ between the platforms the page runs on: a Linux desktop says "Trash"
// and "Show in Files" where Windows says "Recycle Bin" and "Open in Explorer". The host names
// its platform before the page renders; every text that names such a thing comes from here, and
// every screen says the same thing the same way: "Move to Trash" (it can be undone), "Delete
// permanently" (it cannot) and "Show in Files", as the system's file manager says them.

export type Platform = "linux" | "windows";

const WORDS = {
  trash: { windows: "Recycle Bin", linux: "Trash" },
  theTrash: { windows: "the Recycle Bin", linux: "the Trash" },
  moveToTrash: { windows: "Move to Recycle Bin", linux: "Move to Trash" },
  moveToTrashQuestion: { windows: "Move to Recycle Bin?", linux: "Move to Trash?" },
  emptyTrash: { windows: "Empty Recycle Bin", linux: "Empty Trash" },
  checkingTrash: { windows: "Checking Recycle Bin...", linux: "Checking Trash..." },
  moveSelectedToTrash: { windows: "Move selected to Recycle Bin", linux: "Move selected to Trash" },
  /** A removal that cannot be undone; the same words on both. */
  deletePermanently: { windows: "Delete permanently", linux: "Delete permanently" },
  showInFolder: { windows: "Open in Explorer", linux: "Show in Files" },
  fileManager: { windows: "Explorer", linux: "Files" },
  theTrashTitle: { windows: "The Recycle Bin", linux: "The Trash" },
  /** What the uninstaller may ask of the user before it removes the application. */
  uninstallPrompt: {
    windows: "Windows may prompt for confirmation.",
    linux: "The system may ask for your password.",
  },
} as const satisfies Record<string, Record<Platform, string>>;

export type WordKey = keyof typeof WORDS;

let current: Platform = "windows";

export function setPlatform(platform: Platform): void {
  current = platform;
}

export function platform(): Platform {
  return current;
}

/** The platform's word for `key`. */
export function word(key: WordKey): string {
  return WORDS[key][current];
}
