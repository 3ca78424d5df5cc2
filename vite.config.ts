// Build and test configuration for the page: one script, one stylesheet, fonts as files (the
// window's content policy refuses data: fonts), relative URLs so the app:// origin serves it.
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "./",
  build: {
    assetsInlineLimit: 0,
    rolldownOptions: { output: { codeSplitting: false } },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    // make test runs the page's checks beside two compilers on two cores: a test that renders
    // hundreds of rows may take longer than the default 5 s there without being wrong.
    testTimeout: 30_000,
  },
});
