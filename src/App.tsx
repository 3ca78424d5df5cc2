// The window's layout: title bar, sidebar and the content area that shows the scan or a screen.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { createAppState, useAppData, type AppData, type AppState, type View } from "./appState";
import { Applications } from "./components/Applications";
import { Categories } from "./components/Categories";
import { ConfirmDialog } from "./components/ConfirmDialog";
import { Duplicates } from "./components/Duplicates";
import { Explore } from "./components/Explore";
import { LargeFiles } from "./components/LargeFiles";
import { Notices } from "./components/Notices";
import { Overview } from "./components/Overview";
import { Recommendations } from "./components/Recommendations";
import { ScanScreen } from "./components/ScanScreen";
import { Settings } from "./components/Settings";
import { Sidebar, viewForShortcut } from "./components/Sidebar";
import { Titlebar } from "./components/Titlebar";
import { canChooseFolder, chooseFolder } from "./bridge";
import { buildRecommendations, type RecommendationId } from "./recommendations";
import { findingsOf } from "./selection";
import { scanThresholds, sizeModeOf } from "./settingsState";

/** The screen where an advice row's files are reviewed. */
const reviewScreen = (id: RecommendationId): View =>
  id === "large" ? "large-files" : "duplicates";

function Screen({ data, store }: { data: AppData; store: AppState }): ReactNode {
  switch (data.view) {
    case "overview":
      return (
        <Overview
          systemInfo={data.systemInfo}
          drive={data.selectedDrive}
          categories={data.categories}
          largeFiles={data.largeFiles}
          tempInfo={data.tempInfo}
          recycleBin={data.recycleBin}
          oldDownloads={data.oldDownloads}
          duplicates={data.duplicates}
          installedApps={data.installedApps}
          setView={store.setView}
          quickCleanTemp={store.quickCleanTemp}
          quickEmptyBin={store.quickEmptyBin}
          openFile={store.openFile}
          exploreFolder={store.exploreAt}
          verifyDuplicates={store.verifyDuplicates}
          scanFailures={data.scanFailures}
          scanSkipped={data.scanSkipped}
          rescan={store.rescan}
          sizeMode={sizeModeOf(data.settings)}
          growth={data.growth}
          trend={data.selectedDrive ? data.driveTrends[data.selectedDrive.letter] : undefined}
          showChanges={store.showChanges}
        />
      );
    case "recommendations":
      return (
        <Recommendations
          tempInfo={data.tempInfo}
          recycleBin={data.recycleBin}
          oldDownloads={data.oldDownloads}
          duplicates={data.duplicates}
          largeFiles={data.largeFiles}
          selected={data.selected}
          expanded={data.expanded}
          toggleSelect={store.toggleSelect}
          toggleExpand={store.toggleExpand}
          selectSafe={store.selectSafe}
          executeClean={store.executeClean}
          verifyDuplicates={store.verifyDuplicates}
          review={(id) => {
            store.setView(reviewScreen(id));
          }}
          openFile={store.openFile}
          sizeMode={sizeModeOf(data.settings)}
          lastRun={data.lastRun}
        />
      );
    case "categories":
      return (
        <Categories
          categories={data.categories}
          drive={data.selectedDrive}
          openFile={store.openFile}
          exploreFolder={store.exploreAt}
          sizeMode={sizeModeOf(data.settings)}
        />
      );
    case "large-files":
      return (
        <LargeFiles
          files={data.largeFiles}
          openFile={store.openFile}
          deleteOne={store.deleteOne}
          excludeFolder={store.excludeFolder}
          minSizeMb={scanThresholds(data.settings).minSizeMb}
          sizeMode={sizeModeOf(data.settings)}
        />
      );
    case "explore":
      return (
        <Explore
          explore={store.explore}
          home={data.systemInfo?.home_dir ?? ""}
          drives={data.drives}
          canChooseFolder={canChooseFolder}
          openFile={store.openFile}
          excludeFolder={store.excludeFolder}
          changes={store.changes}
        />
      );
    case "duplicates":
      return (
        <Duplicates
          duplicates={store.duplicates}
          unverified={data.duplicates}
          home={data.systemInfo?.home_dir ?? ""}
          drives={data.drives}
          canChooseFolder={canChooseFolder}
          chooseFolder={chooseFolder}
          openFile={store.openFile}
        />
      );
    case "apps":
      return (
        <Applications
          apps={data.installedApps}
          uninstallApp={store.uninstallApp}
          cleanAppCache={store.cleanAppCache}
          refreshApps={store.refreshApps}
        />
      );
    case "settings":
      return (
        <Settings
          settings={data.settings}
          readError={data.scanFailures.find((f) => f.stage === "Settings")?.reason ?? null}
          home={data.systemInfo?.home_dir ?? ""}
          canChooseFolder={canChooseFolder}
          chooseFolder={chooseFolder}
          save={store.saveSettings}
          excludeFolder={store.excludeFolder}
          includeFolder={store.includeFolder}
          reload={store.reloadSettings}
          forgetHistory={store.forgetHistory}
        />
      );
    default:
      return null;
  }
}

/** Which window-wide key was pressed: Rescan (F5, Ctrl+R) or Ctrl+1… for a sidebar entry. */
export function windowShortcut(
  event: Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">,
): { rescan: true } | { view: View } | null {
  if (event.altKey || event.metaKey) return null;
  if (event.key === "F5" && !event.ctrlKey) return { rescan: true };
  if (!event.ctrlKey || event.shiftKey) return null;
  if (event.key.toLowerCase() === "r") return { rescan: true };
  // The code names the key whatever the layout says it types (AZERTY types "&" for 1).
  const digit = /^(?:Digit|Numpad)([1-9])$/.exec(event.code)?.[1] ?? /^[1-9]$/.exec(event.key)?.[0];
  const view = digit === undefined ? null : viewForShortcut(Number(digit));
  return view === null ? null : { view };
}

export function App({ store: given }: { store?: AppState }) {
  const [store] = useState(() => given ?? createAppState());
  const data = useAppData(store);
  const content = useRef<HTMLElement>(null);

  useEffect(() => {
    void store.runScan();
  }, [store]);

  // Each scan ends with the drives read (and their free space recorded): the history's growth
  // line and trends follow.
  const scanning = data.isScanning;
  useEffect(() => {
    if (!scanning) void store.readHistory();
  }, [store, scanning]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const shortcut = windowShortcut(event);
      if (shortcut === null) return;
      // The web view would reload the page on F5 / Ctrl+R, losing every finding.
      event.preventDefault();
      if ("view" in shortcut) store.setView(shortcut.view);
      else if (!event.repeat) void store.rescan();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
    };
  }, [store]);

  useEffect(() => {
    if (content.current) content.current.scrollTop = 0;
  }, [data.view]);

  return (
    <div className="flex h-full flex-col">
      <Titlebar scanning={data.isScanning} rescan={() => void store.rescan()} />
      <div className="flex h-[calc(100vh-40px)]">
        <Sidebar
          view={data.view}
          setView={store.setView}
          drives={data.drives}
          selectedDrive={data.selectedDrive}
          setSelectedDrive={store.setSelectedDrive}
          totalFreed={data.totalFreed}
          totalMovedToTrash={data.totalMovedToTrash}
          recsCount={buildRecommendations(findingsOf(data)).length}
          largeFilesCount={data.largeFiles.length}
        />
        <main
          ref={content}
          data-testid="content"
          className="min-w-0 flex-1 overflow-y-auto px-[34px] py-7"
        >
          {data.isScanning ? (
            <ScanScreen
              progress={data.scanProgress}
              status={data.scanStatus}
              failures={data.scanFailures}
              stopping={data.scanStopping}
              stop={store.stopScan}
            />
          ) : (
            <Screen data={data} store={store} />
          )}
        </main>
      </div>
      <Notices notices={data.notices} dismiss={store.dismissNotice} />
      <ConfirmDialog host={store.dialog} />
    </div>
  );
}
