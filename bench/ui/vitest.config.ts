import { defineConfig } from "vitest/config";

// Interface benchmarks in Debian's Chromium (not tests: they print figures
// and assert nothing about time). Run by hand:
//   node ui/build.mjs && npx vitest run --config bench/ui/vitest.config.ts
export default defineConfig({
  test: {
    root: new URL("../..", import.meta.url).pathname,
    include: ["bench/ui/**/*.bench-run.ts"],
    testTimeout: 600_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
