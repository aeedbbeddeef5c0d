import { defineConfig } from "vitest/config";

// Unit tests of the interface and of engine.wasm under Node. Some engine.wasm
// cases build whole sheets; on a shared, busy machine they need headroom.
export default defineConfig({
  test: {
    include: ["ui/tests/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
  },
});
