// The words that differ between the platforms the page runs on: a Linux desktop says "Trash"
// and "Show in Files" where Windows says "Recycle Bin" and "Open in Explorer". The host names
// its platform before the page renders; every text that names such a thing comes from here.

export type Platform = "linux" | "windows";

const WORDS = {
  trash: { windows: "Recycle Bin", linux: "Trash" },
  theTrash: { windows: "the Recycle Bin", linux: "the Trash" },
  moveToTrash: { windows: "Move to Recycle Bin", linux: "Move to Trash" },
  moveToTrashQuestion: { windows: "Move to Recycle Bin?", linux: "Move to Trash?" },
  emptyTrash: { windows: "Empty Recycle Bin", linux: "Empty Trash" },
  checkingTrash: { windows: "Checking Recycle Bin...", linux: "Checking Trash..." },
  moveSelectedToTrash: { windows: "Move selected to Recycle Bin", linux: "Move selected to Trash" },
  /** The short button of a list row that sends its item to the bin. */
  trashButton: { windows: "Delete", linux: "Trash" },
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
