// Testing Library does not clean up by itself when Vitest runs without globals.
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => {
  cleanup();
});
