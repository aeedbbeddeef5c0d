import { defineConfig } from "vitest/config";

// Browser tests: the built interface in Debian's Chromium through playwright-core.
export default defineConfig({
  test: {
    root: new URL("..", import.meta.url).pathname,
    include: ["e2e/**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
