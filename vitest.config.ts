import { defineConfig } from "vitest/config";

// Unit tests of the interface and of engine.wasm under Node.
export default defineConfig({
  test: {
    include: ["ui/tests/**/*.test.ts"],
    environment: "node",
  },
});
