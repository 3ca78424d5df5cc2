// The window layout: scan screen hand-over, navigation during the scan, scroll reset.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { App } from "./App";
import { createAppState } from "./appState";
import { deferred, fakeBackend, scanAnswers } from "./test/fakeBackend";

test("scan screen first, then the chosen screen; switching screens scrolls to the top", async () => {
  const handover = deferred<undefined>();
  const backend = fakeBackend(scanAnswers());
  const store = createAppState({ call: backend.call, delay: () => handover.promise });
  render(<App store={store} />);
  expect(screen.getByTestId("scan-percent").textContent).toBe("5%");
  expect(screen.getByTestId("scan-status").textContent).toBe("Getting system info...");

  await vi.waitFor(() => {
    expect(screen.getByTestId("scan-status").textContent).toBe("Done!");
  });
  fireEvent.click(screen.getByTestId("nav-large-files"));
  expect(screen.getByTestId("scan-screen")).toBeTruthy();
  expect(screen.getByTestId("nav-badge-large-files").textContent).toBe("2");
  expect(screen.getByTestId("nav-badge-recommendations").textContent).toBe("5");

  await act(async () => {
    handover.resolve(undefined);
    await handover.promise;
  });
  expect(screen.getByTestId("screen-large-files")).toBeTruthy();

  const content = screen.getByTestId("content");
  // jsdom lays nothing out, so give the content area a scroll position it keeps.
  Object.defineProperty(content, "scrollTop", { value: 300, writable: true });
  fireEvent.click(screen.getByTestId("nav-overview"));
  expect(screen.getByTestId("screen-overview")).toBeTruthy();
  expect(content.scrollTop).toBe(0);
});
